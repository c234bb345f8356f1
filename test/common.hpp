// Definitions shared by the test support of every program: the memory-layout
// enumeration of the test-parameter files and the deleters of the buffers
// that NuvResource hands out.
#ifndef MIRELO_TEST_COMMON_HPP
#define MIRELO_TEST_COMMON_HPP

#include <cstdint>
#include <string>

// The memory layout a test problem asks for. The underlying type is fixed so
// that out-of-range values can be cast in and still be handled.
typedef enum : uint32_t {
  MIRELO_MEMORY_LAYOUT_DEFAULT = 0,
  MIRELO_MEMORY_LAYOUT_COLUMN_MAJOR = 1,
  MIRELO_MEMORY_LAYOUT_ROW_MAJOR = 2,
  MIRELO_MEMORY_LAYOUT_OTHER = 3,
} mireloMemoryLayout_t;

namespace mirelo {

/// Releases device memory with nuvFree; a failed release ends the process.
struct DeviceDeleter {
  void operator()(void* ptr) const;
};

/// Releases host memory obtained from the global allocation function.
struct HostDeleter {
  void operator()(void* ptr) const;
};

/// The enumerator name of \p layout; every value without a name of its own
/// is "MIRELO_MEMORY_LAYOUT_OTHER".
std::string nuvMemoryLayoutToString(mireloMemoryLayout_t layout);

} // namespace mirelo

#endif // MIRELO_TEST_COMMON_HPP
