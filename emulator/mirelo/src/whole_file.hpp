// Reading and replacing whole files that come from, or go to, paths outside
// the process's control: the emulator's saved plan and kernel caches.
//
// A path may hold anything by the time it is used: a FIFO without a writer
// or reader, a device without end, a directory, or a symbolic link planted
// to redirect a write. Reads open without blocking and judge the opened
// descriptor, never the name; writes never go through the path, so a
// failure leaves whatever was there byte for byte and a link is replaced,
// never followed.
//
// This layer uses nothing but the standard library and POSIX, so that the
// fuzz targets can compile it with the file readers alone.
#ifndef MIRELO_EMULATOR_WHOLE_FILE_HPP
#define MIRELO_EMULATOR_WHOLE_FILE_HPP

#include <cstdint>
#include <span>
#include <vector>

namespace mirelo::emulator {

/// Reads the regular file at \p path whole into \p bytes. Returns null on
/// success, otherwise why not (\p tooLarge when the file holds more than
/// \p maxBytes bytes); \p bytes is then unspecified. A FIFO, device or
/// directory at the path is refused without blocking; a link is followed.
const char* readWholeRegularFile(const char* path, uint64_t maxBytes, const char* tooLarge,
                                 std::vector<unsigned char>& bytes);

/// Creates or replaces the file at \p path so that it holds \p bytes: they
/// go to a new file beside the path, which is flushed to the disk and then
/// renamed over the path. A link at the path is replaced, not followed; a
/// FIFO, device, socket or directory there is refused. A new file gets the
/// permissions a plain create gives (0666 less the umask); a replaced
/// regular file's permissions are kept. Returns null on
/// success, otherwise why not; the path then holds what it held before and
/// the new file is gone.
const char* replaceWholeFile(const char* path, std::span<const unsigned char> bytes);

} // namespace mirelo::emulator

#endif // MIRELO_EMULATOR_WHOLE_FILE_HPP
