// Which emulated devices a process sees, from the visibility variables.
//
// Kept apart from the runtime so that the parsing can be tested with plain
// strings, without starting a process per environment.
#ifndef NUV_EMULATOR_DEVICE_VISIBILITY_HPP
#define NUV_EMULATOR_DEVICE_VISIBILITY_HPP

#include <string_view>
#include <vector>

namespace nuv::emulator {

// The number of devices the emulated machine has.
inline constexpr int kPhysicalDeviceCount = 2;

// Narrows `devices` by one visibility list: a comma-separated list of
// ordinals into `devices`, each optionally surrounded by blanks. The result
// holds the selected entries of `devices` in list order, so the first entry
// becomes ordinal 0. As with other GPU runtimes, the list ends at its first
// invalid entry (not a plain decimal number, out of range, or already
// listed); "-1" therefore selects nothing, and so does an empty list.
std::vector<int> applyVisibilityList(std::string_view list,
                                     const std::vector<int>& devices);

// The physical ordinals of the visible devices, renumbered from 0 in the
// returned order. `lowerLayerList` (KOLT_VISIBLE_DEVICES) narrows the
// physical devices first, `runtimeList` (NUV_VISIBLE_DEVICES) narrows what
// remains; a null list leaves the devices as they are.
std::vector<int> selectVisibleDevices(const char* lowerLayerList,
                                      const char* runtimeList,
                                      int physicalCount = kPhysicalDeviceCount);

} // namespace nuv::emulator

#endif // NUV_EMULATOR_DEVICE_VISIBILITY_HPP
