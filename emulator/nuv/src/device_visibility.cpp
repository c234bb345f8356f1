/*
 * Turns the two visibility variables into the physical ordinals a process sees. Each list is split
 * at commas, and each entry is trimmed and parsed as a decimal ordinal. The parsed ordinals pick
 * from the devices the previous step left, so the second list indexes into the result of the
 * first.
 */
#include "device_visibility.hpp"

#include <algorithm>
#include <charconv>
#include <cstddef>

namespace nuv::emulator {
namespace {

std::string_view trimBlanks(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\n\r\f\v";
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos)
    return {};
  const size_t last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

// The ordinal an entry names, or -1 when the entry is not a plain decimal
// number (a sign, a blank inside, any other character, or too many digits).
long parseOrdinal(std::string_view entry) {
  if (entry.empty())
    return -1;
  long value = 0;
  const char* end = entry.data() + entry.size();
  auto [ptr, ec] = std::from_chars(entry.data(), end, value);
  // from_chars takes a leading minus, so "-0" would parse as 0; the front check refuses it, while
  // "+1" already fails inside from_chars.
  if (ec != std::errc() || ptr != end || entry.front() == '-')
    return -1;
  return value;
}

} // namespace

std::vector<int> applyVisibilityList(std::string_view list,
                                     const std::vector<int>& devices) {
  std::vector<int> selected;
  std::vector<bool> taken(devices.size(), false);
  for (;;) {
    const size_t comma = list.find(',');
    const std::string_view entry = trimBlanks(list.substr(0, comma));
    const long ordinal = parseOrdinal(entry);
    // With devices {0, 1}: "1, 0" gives {1, 0}, "0,0,1" stops at the repeated 0 and gives {0}, and
    // "0," stops at the empty entry and gives {0}.
    if (ordinal < 0 || ordinal >= static_cast<long>(devices.size()) || taken[ordinal])
      break;
    taken[ordinal] = true;
    selected.push_back(devices[ordinal]);
    if (comma == std::string_view::npos)
      break;
    list.remove_prefix(comma + 1);
  }
  return selected;
}

std::vector<int> selectVisibleDevices(const char* lowerLayerList,
                                      const char* runtimeList, int physicalCount) {
  // A negative count yields no devices.
  std::vector<int> devices(std::max(physicalCount, 0));
  for (int i = 0; i < static_cast<int>(devices.size()); ++i)
    devices[i] = i;
  if (lowerLayerList != nullptr)
    devices = applyVisibilityList(lowerLayerList, devices);
  if (runtimeList != nullptr)
    devices = applyVisibilityList(runtimeList, devices);
  return devices;
}

} // namespace nuv::emulator
