// The binary layout of a saved kernel cache, and its reading and writing.
//
// Every integer is stored in the host's byte order, with no gaps:
//
//   "MIRELOKC" | u32 version (1) | u32 N | N x (u16 length, name) | u64 check
//
// Each name is 1 to 255 printable ASCII characters, no name twice; the check
// is the 64-bit FNV-1a hash of every byte before it, so a file this library
// did not write, or one cut short or altered, is refused whole.
//
// Files come from outside the process, so the reader trusts nothing in them:
// the count is checked against the bytes actually present before anything
// is sized by it. The writer never writes through the path: it writes a new
// file beside it and renames that over the path, so a reader never sees a
// half-written cache and a symbolic link at the path is replaced, not
// followed (see whole_file.hpp).
//
// This layer uses nothing but the standard library and POSIX, so that the
// fuzz target can compile it with whole_file.cpp alone.
#ifndef MIRELO_EMULATOR_KERNEL_CACHE_FILE_HPP
#define MIRELO_EMULATOR_KERNEL_CACHE_FILE_HPP

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace mirelo::emulator {

// The longest kernel name a file holds.
inline constexpr size_t kMaxKernelNameBytes = 255;
// No file is larger; a reader refuses bigger ones before reading them.
inline constexpr size_t kMaxKernelCacheFileBytes = size_t{16} << 20;

/// Parses the whole content of a file. Returns null and replaces \p names
/// with the file's names, in file order, when the bytes are such a file;
/// otherwise returns why not and leaves \p names alone. What it allocates
/// follows from the bytes present, never from a count in them: no single
/// allocation exceeds 16 times the size of \p bytes (each name takes at least
/// three bytes of the file and one string object in memory).
const char* parseKernelCacheFile(std::span<const unsigned char> bytes,
                                 std::vector<std::string>& names);

/// The bytes of a file holding \p names, in that order. The names must be
/// valid (see above) and distinct; serializeKernelCacheFile does not check.
std::vector<unsigned char> serializeKernelCacheFile(const std::vector<std::string>& names);

/// True for a name a file may hold.
bool isValidKernelName(const std::string& name);

/// Reads and parses the file at \p path; anything but a regular file that
/// can be read whole is refused too.
const char* readKernelCacheFile(const char* path, std::vector<std::string>& names);

/// Creates or replaces the file at \p path. Returns null on success,
/// otherwise why the file could not be written; the path is then as before.
/// A FIFO, device or directory at the path is refused without blocking.
const char* writeKernelCacheFile(const char* path, const std::vector<std::string>& names);

} // namespace mirelo::emulator

#endif // MIRELO_EMULATOR_KERNEL_CACHE_FILE_HPP
