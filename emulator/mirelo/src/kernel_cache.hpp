// The kernels one handle has built, which a program can save to a file and
// load into another handle.
//
// Every plan records the kernels it runs (one per serving backend), named
// by backend, operation and types. Loading a file adds its names to those
// already there.
#ifndef MIRELO_EMULATOR_KERNEL_CACHE_HPP
#define MIRELO_EMULATOR_KERNEL_CACHE_HPP

#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace mirelo::emulator {

class KernelCache {
public:
  // Throws std::bad_alloc when the cache cannot grow.
  void add(const std::string& name);
  std::vector<std::string> names() const;

  // Null on success, otherwise why the file could not be written.
  const char* writeToFile(const char* path) const;
  // Null on success, with the number of names that were new in `added`;
  // otherwise why not, and the cache is unchanged.
  const char* readFromFile(const char* path, size_t& added);

private:
  mutable std::mutex mMutex;
  std::set<std::string> mNames;
};

} // namespace mirelo::emulator

#endif // MIRELO_EMULATOR_KERNEL_CACHE_HPP
