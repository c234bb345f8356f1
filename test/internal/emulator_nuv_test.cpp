// Tests of the nuv runtime emulator: device visibility, the per-thread
// current device, memory and streams.
#include <cstdint>
#include <cstring>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "device_visibility.hpp"
#include "emulator_two_devices.hpp"
#include "nuv_runtime.h"

namespace {

using nuv::emulator::applyVisibilityList;
using nuv::emulator::selectVisibleDevices;

// One row of the visibility table: the two variable values as the emulator would read them, the
// number of physical devices that bounds every ordinal, and the physical ordinals the emulator
// should expose, in the order it numbers them.
struct VisibilityCase {
  const char* lowerLayer; // KOLT_VISIBLE_DEVICES, null when unset
  const char* runtime;    // NUV_VISIBLE_DEVICES, null when unset
  // Upper bound for ordinals; an entry equal to or above it ends the list, as "1,2,0" with 2
  // devices gives only {1}.
  int physicalCount;
  std::vector<int> expected; // physical ordinals, in visible order
};

// googletest calls this overload to print a failing row, so a failure names both variables and the
// device count instead of raw bytes.
void PrintTo(const VisibilityCase& c, std::ostream* os) {
  *os << "KOLT=" << (c.lowerLayer ? c.lowerLayer : "(unset)")
      << " NUV=" << (c.runtime ? c.runtime : "(unset)") << " of " << c.physicalCount
      << " devices";
}

class EmulatorVisibilityTest : public testing::TestWithParam<VisibilityCase> {};

// Each row is checked on selectVisibleDevices alone, with no environment read, so rows cannot
// disturb each other or the real runtime below.
TEST_P(EmulatorVisibilityTest, SelectsAndRenumbers) {
  const VisibilityCase& c = GetParam();
  EXPECT_EQ(selectVisibleDevices(c.lowerLayer, c.runtime, c.physicalCount), c.expected)
      << "KOLT=" << (c.lowerLayer ? c.lowerLayer : "(unset)")
      << " NUV=" << (c.runtime ? c.runtime : "(unset)");
}

// Rules the rows pin down: a null variable leaves every device; "-1", a sign, "-0", a suffix, a
// name or an overflowing number refuses the entry; parsing stops at the first refused, duplicate
// or out-of-range entry and keeps what came before. Trace of the last nested row: the lower layer
// "3,2,0" leaves [3,2,0]; the runtime list "2,0" picks index 2, giving 0, then index 0, giving 3,
// so {0, 3}.
INSTANTIATE_TEST_SUITE_P(
    Lists, EmulatorVisibilityTest,
    testing::Values(
        VisibilityCase{nullptr, nullptr, 2, {0, 1}},
        VisibilityCase{nullptr, "", 2, {}},
        VisibilityCase{nullptr, "-1", 2, {}},
        VisibilityCase{nullptr, "1", 2, {1}},
        VisibilityCase{nullptr, "1,0", 2, {1, 0}},
        VisibilityCase{nullptr, " 1 , 0 ", 2, {1, 0}},
        VisibilityCase{nullptr, "3,1", 4, {3, 1}},
        // The list ends at its first invalid entry.
        VisibilityCase{nullptr, "0,-1,1", 2, {0}},
        VisibilityCase{nullptr, "1,2,0", 2, {1}},
        VisibilityCase{nullptr, "1,1,0", 2, {1}},
        VisibilityCase{nullptr, "0,,1", 2, {0}},
        VisibilityCase{nullptr, "1x", 2, {}},
        VisibilityCase{nullptr, "+1", 2, {}},
        VisibilityCase{nullptr, "-0", 2, {}},
        VisibilityCase{nullptr, "1,-0,0", 2, {1}},
        VisibilityCase{"-0", nullptr, 2, {}},
        VisibilityCase{nullptr, "GPU-0", 2, {}},
        VisibilityCase{nullptr, "99999999999999999999999", 2, {}},
        // The lower layer narrows first; the runtime list indexes what it left.
        VisibilityCase{"-1", nullptr, 2, {}},
        VisibilityCase{"-1", "0", 2, {}},
        VisibilityCase{"1", "0", 2, {1}},
        VisibilityCase{"3,2,0", "2,0", 4, {0, 3}},
        VisibilityCase{"0,1", "-1", 2, {}}));

// Entries are positions in the given list, not ordinals: "2,0" over {5,7,9} yields {9,5}, and "0"
// over an empty list is out of range, so nothing is left.
TEST(EmulatorVisibilityListTest, IndexesIntoTheGivenDevices) {
  EXPECT_EQ(applyVisibilityList("1", {5, 7, 9}), std::vector<int>({7}));
  EXPECT_EQ(applyVisibilityList("2,0", {5, 7, 9}), std::vector<int>({9, 5}));
  EXPECT_EQ(applyVisibilityList("0", {}), std::vector<int>());
}

// The tests below use the real runtime, which reads the environment of this
// process once.
class EmulatorNuvRuntimeTest : public EmulatorTwoDevicesTest {};

// The fixture's setup is expected to leave two devices visible; a null out-pointer is refused with
// nuvErrorInvalidValue.
TEST_F(EmulatorNuvRuntimeTest, ShowsTwoDevicesByDefault) {
  int count = -1;
  EXPECT_EQ(nuvGetDeviceCount(&count), nuvSuccess);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(nuvGetDeviceCount(nullptr), nuvErrorInvalidValue);
}

// The main thread selects device 1 first, so a worker that still sees 0 shows the selection is per
// thread and a new thread begins on 0.
TEST_F(EmulatorNuvRuntimeTest, CurrentDeviceIsPerThread) {
  ASSERT_EQ(nuvSetDevice(1), nuvSuccess);

  int seenByWorker = -1;
  int workerAfterSet = -1;
  // The worker also sets device 0; the main thread still reading 1 afterwards shows the write did
  // not cross threads either.
  std::thread worker([&] {
    nuvGetDevice(&seenByWorker);
    nuvSetDevice(0);
    nuvGetDevice(&workerAfterSet);
  });
  // Joining before the checks makes the worker's writes to the captured ints visible here and
  // keeps the lambda's references alive.
  worker.join();

  int device = -1;
  EXPECT_EQ(nuvGetDevice(&device), nuvSuccess);
  EXPECT_EQ(device, 1) << "another thread's selection leaked into this one";
  EXPECT_EQ(seenByWorker, 0) << "a new thread starts on device 0";
  EXPECT_EQ(workerAfterSet, 0);
}

// With two devices the valid ordinals are 0 and 1; -1, 2 and 1000 cover below, just past and far
// past. Each refusal must leave device 1 current.
TEST_F(EmulatorNuvRuntimeTest, BadOrdinalIsRefusedAndKeepsTheCurrentDevice) {
  ASSERT_EQ(nuvSetDevice(1), nuvSuccess);
  for (int ordinal : {-1, 2, 1000}) {
    EXPECT_EQ(nuvSetDevice(ordinal), nuvErrorInvalidDevice) << "ordinal " << ordinal;
    int device = -1;
    nuvGetDevice(&device);
    EXPECT_EQ(device, 1) << "ordinal " << ordinal;
  }
  EXPECT_EQ(nuvGetDevice(nullptr), nuvErrorInvalidValue);
}

TEST_F(EmulatorNuvRuntimeTest, DevicePropertiesNameAnArchitecture) {
  for (int device : {0, 1}) {
    // Zero-initialised, so an empty archName means the runtime never filled it.
    nuvDeviceProp_tR0600 props{};
    ASSERT_EQ(nuvGetDevicePropertiesR0600(&props, device), nuvSuccess);
    EXPECT_GT(std::string(props.archName).size(), 0u);
    EXPECT_GT(props.warpSize, 0);
  }
  nuvDeviceProp_tR0600 props{};
  // Ordinal 2 is one past the two devices and must be refused like nuvSetDevice does.
  EXPECT_EQ(nuvGetDevicePropertiesR0600(&props, 2), nuvErrorInvalidDevice);
  EXPECT_EQ(nuvGetDevicePropertiesR0600(nullptr, 0), nuvErrorInvalidValue);
}

// Sizes straddle the 256-byte step (255, 256, 257) and include 4113, so alignment holds whatever
// the rounding. Every pointer is kept until all are allocated, so each check sees a different live
// block.
TEST_F(EmulatorNuvRuntimeTest, AllocationsAreAlignedTo256Bytes) {
  std::vector<void*> pointers;
  // Each address modulo 256 must be 0, for instance a pointer ending in 0x100 passes and one
  // ending in 0x108 fails.
  for (size_t size : {1u, 3u, 255u, 256u, 257u, 4096u + 17u}) {
    void* ptr = nullptr;
    ASSERT_EQ(nuvMalloc(&ptr, size), nuvSuccess) << "size " << size;
    ASSERT_NE(ptr, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(ptr) % 256, 0u) << "size " << size;
    pointers.push_back(ptr);
  }
  for (void* ptr : pointers)
    EXPECT_EQ(nuvFree(ptr), nuvSuccess);
}

TEST_F(EmulatorNuvRuntimeTest, FailedAllocationWritesNothing) {
  // A non-null value the runtime would never return, so an overwrite of the out-pointer on failure
  // is seen.
  void* sentinel = reinterpret_cast<void*>(uintptr_t{0x1});
  void* ptr = sentinel;
  // 1 << 62 bytes is 4 EiB, a request that cannot be met, so the call must fail and leave ptr
  // holding the sentinel.
  EXPECT_EQ(nuvMalloc(&ptr, size_t{1} << 62), nuvErrorMemoryAllocation);
  EXPECT_EQ(ptr, sentinel);
  EXPECT_EQ(nuvMalloc(nullptr, 16), nuvErrorInvalidValue);

  ptr = sentinel;
  // A zero-byte request succeeds and writes null, which nuvFree accepts.
  EXPECT_EQ(nuvMalloc(&ptr, 0), nuvSuccess);
  EXPECT_EQ(ptr, nullptr);
}

// Free takes null and the exact start of a live allocation, nothing else: an interior pointer
// (start + 8), a second free of the same block and a stack address are all refused.
TEST_F(EmulatorNuvRuntimeTest, FreeAcceptsNullAndRefusesForeignPointers) {
  EXPECT_EQ(nuvFree(nullptr), nuvSuccess);
  void* ptr = nullptr;
  ASSERT_EQ(nuvMalloc(&ptr, 64), nuvSuccess);
  EXPECT_EQ(nuvFree(static_cast<char*>(ptr) + 8), nuvErrorInvalidDevicePointer);
  EXPECT_EQ(nuvFree(ptr), nuvSuccess);
  EXPECT_EQ(nuvFree(ptr), nuvErrorInvalidDevicePointer) << "double free accepted";
  int onStack = 0;
  EXPECT_EQ(nuvFree(&onStack), nuvErrorInvalidDevicePointer);
}

// iota from -37 gives -37 to 62, so negative values and their sign bytes go through every leg:
// host to device, device to device, device to host, then host to host on its own.
TEST_F(EmulatorNuvRuntimeTest, CopiesRoundTripThroughTheDevice) {
  std::vector<int32_t> host(100);
  std::iota(host.begin(), host.end(), -37);
  const size_t bytes = host.size() * sizeof(int32_t);
  void* first = nullptr;
  void* second = nullptr;
  ASSERT_EQ(nuvMalloc(&first, bytes), nuvSuccess);
  ASSERT_EQ(nuvMalloc(&second, bytes), nuvSuccess);

  EXPECT_EQ(nuvMemcpy(first, host.data(), bytes, nuvMemcpyHostToDevice), nuvSuccess);
  EXPECT_EQ(nuvMemcpy(second, first, bytes, nuvMemcpyDeviceToDevice), nuvSuccess);
  std::vector<int32_t> back(host.size(), 0);
  EXPECT_EQ(nuvMemcpy(back.data(), second, bytes, nuvMemcpyDeviceToHost), nuvSuccess);
  EXPECT_EQ(back, host);

  std::vector<int32_t> copy(host.size(), 0);
  EXPECT_EQ(nuvMemcpy(copy.data(), host.data(), bytes, nuvMemcpyHostToHost), nuvSuccess);
  EXPECT_EQ(copy, host);

  nuvFree(first);
  nuvFree(second);
}

// The allocation holds 32 bytes. A 33-byte copy from its start overruns by one; offset 16 plus 17
// bytes ends at 33, also over; offset 16 plus 16 ends exactly at 32 and is accepted.
TEST_F(EmulatorNuvRuntimeTest, CopiesOutsideAnAllocationOrOfUnknownKindAreRefused) {
  std::vector<uint8_t> host(64, 0x5A);
  void* device = nullptr;
  ASSERT_EQ(nuvMalloc(&device, 32), nuvSuccess);
  auto* bytes = static_cast<uint8_t*>(device);

  EXPECT_EQ(nuvMemcpy(device, host.data(), 33, nuvMemcpyHostToDevice),
            nuvErrorInvalidDevicePointer);
  EXPECT_EQ(nuvMemcpy(bytes + 16, host.data(), 17, nuvMemcpyHostToDevice),
            nuvErrorInvalidDevicePointer);
  // Both pointers are host memory, so the source of a device-to-host copy lies in no allocation.
  EXPECT_EQ(nuvMemcpy(host.data(), host.data() + 1, 8, nuvMemcpyDeviceToHost),
            nuvErrorInvalidDevicePointer);
  // A kind value outside the named directions, refused for its direction rather than its pointers.
  EXPECT_EQ(nuvMemcpy(device, host.data(), 8, static_cast<nuvMemcpyKind>(4)),
            nuvErrorInvalidMemcpyDirection);
  EXPECT_EQ(nuvMemcpy(device, nullptr, 8, nuvMemcpyHostToDevice), nuvErrorInvalidValue);
  EXPECT_EQ(nuvMemcpy(bytes + 16, host.data(), 16, nuvMemcpyHostToDevice), nuvSuccess);
  nuvFree(device);
}

// Ways a copy argument can be invalid. Only a null pointer is invalid for a
// host side; a device side must lie wholly within one live allocation.
enum class BadPointer {
  Null,
  HostMemory,   // Memory that no allocation holds.
  Freed,        // An allocation already released.
  PastTheEnd,   // Starts inside an allocation, ends beyond it.
};

// One parameter row: the copy kind, which side is broken, how it is broken, and the status the
// runtime must answer.
struct BadCopyCase {
  const char* name;
  nuvMemcpyKind kind;
  bool badSource; // Otherwise the destination is the bad one.
  BadPointer how;
  // nuvErrorInvalidValue for null pointers and nuvErrorInvalidDevicePointer for device-side
  // pointers that no live allocation covers whole.
  nuvError_t expected;
};

void PrintTo(const BadCopyCase& c, std::ostream* os) { *os << c.name; }

class EmulatorBadCopyTest : public EmulatorTwoDevicesTest,
                            public testing::WithParamInterface<BadCopyCase> {};

// Every copy kind refuses a bad source and a bad destination before it
// copies anything: the destination keeps every byte it had.
TEST_P(EmulatorBadCopyTest, IsRefusedAndLeavesTheDestinationUntouched) {
  const BadCopyCase& c = GetParam();
  constexpr size_t kBytes = 32;
  // Derived from the kind, so the same row logic picks device or host buffers: DeviceToDevice sets
  // both flags, HostToHost neither.
  const bool sourceOnDevice = c.kind == nuvMemcpyDeviceToHost || c.kind == nuvMemcpyDeviceToDevice;
  const bool destinationOnDevice =
      c.kind == nuvMemcpyHostToDevice || c.kind == nuvMemcpyDeviceToDevice;

  // Both sides start with their own non-constant bytes.
  std::vector<uint8_t> hostSource(kBytes), hostDestination(kBytes), stray(kBytes);
  // Three disjoint byte ranges, 0x10-0x2F, 0x80-0x9F and 0xC0-0xDF, so any byte copied from one
  // buffer into another shows up as a wrong value.
  std::iota(hostSource.begin(), hostSource.end(), uint8_t{0x10});
  std::iota(hostDestination.begin(), hostDestination.end(), uint8_t{0x80});
  std::iota(stray.begin(), stray.end(), uint8_t{0xC0});
  void* deviceSource = nullptr;
  void* deviceDestination = nullptr;
  void* freed = nullptr;
  ASSERT_EQ(nuvMalloc(&deviceSource, kBytes), nuvSuccess);
  ASSERT_EQ(nuvMalloc(&deviceDestination, kBytes), nuvSuccess);
  // Allocated and then freed at once, so the pointer once named an allocation but no longer does.
  ASSERT_EQ(nuvMalloc(&freed, kBytes), nuvSuccess);
  ASSERT_EQ(nuvFree(freed), nuvSuccess);
  // The device buffers get the host patterns, so their contents can be compared later with the
  // same expected vectors.
  ASSERT_EQ(nuvMemcpy(deviceSource, hostSource.data(), kBytes, nuvMemcpyHostToDevice), nuvSuccess);
  ASSERT_EQ(nuvMemcpy(deviceDestination, hostDestination.data(), kBytes, nuvMemcpyHostToDevice),
            nuvSuccess);

  void* destination = destinationOnDevice ? deviceDestination : hostDestination.data();
  const void* source = sourceOnDevice ? deviceSource : hostSource.data();
  // Stays null for BadPointer::Null, the only case the switch leaves alone.
  void* bad = nullptr;
  switch (c.how) {
  case BadPointer::Null:
    break;
  case BadPointer::HostMemory:
    bad = stray.data();
    break;
  case BadPointer::Freed:
    bad = freed;
    break;
  case BadPointer::PastTheEnd:
    // Starts at byte 16 of a 32-byte allocation; copying kBytes from there would end 16 bytes past
    // it.
    bad = static_cast<uint8_t*>(c.badSource ? deviceSource : deviceDestination) + kBytes / 2;
    break;
  }
  if (c.badSource)
    source = bad;
  else
    destination = bad;

  // The call under test; every line after it only reads back and compares.
  EXPECT_EQ(nuvMemcpy(destination, source, kBytes, c.kind), c.expected);

  // Nothing anywhere changed: the real destination, the stray host memory
  // handed over as device memory, and the source.
  std::vector<uint8_t> deviceDestinationNow(kBytes), deviceSourceNow(kBytes);
  // Reading back uses valid pointers only, so these copies must succeed whatever the call under
  // test did.
  ASSERT_EQ(nuvMemcpy(deviceDestinationNow.data(), deviceDestination, kBytes,
                      nuvMemcpyDeviceToHost),
            nuvSuccess);
  ASSERT_EQ(nuvMemcpy(deviceSourceNow.data(), deviceSource, kBytes, nuvMemcpyDeviceToHost),
            nuvSuccess);
  std::vector<uint8_t> expectedHostDestination(kBytes), expectedStray(kBytes),
      expectedHostSource(kBytes);
  // Rebuilt with the same iota starts, so a change to any original buffer cannot change its
  // expected value too.
  std::iota(expectedHostSource.begin(), expectedHostSource.end(), uint8_t{0x10});
  std::iota(expectedHostDestination.begin(), expectedHostDestination.end(), uint8_t{0x80});
  std::iota(expectedStray.begin(), expectedStray.end(), uint8_t{0xC0});
  EXPECT_EQ(deviceDestinationNow, expectedHostDestination);
  EXPECT_EQ(hostDestination, expectedHostDestination);
  // stray is handed over as a device pointer in the HostMemory rows, so a copy that ran anyway
  // would have written here.
  EXPECT_EQ(stray, expectedStray);
  EXPECT_EQ(deviceSourceNow, expectedHostSource);
  EXPECT_EQ(hostSource, expectedHostSource);

  nuvFree(deviceSource);
  nuvFree(deviceDestination);
}

// Names for the badSource field, so the rows below read by meaning.
constexpr bool kBadSource = true;
constexpr bool kBadDestination = false;

// Host-side arguments have only Null rows, since any non-null host pointer is accepted;
// device-side ones get all four ways. Each row's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(
    EveryKind, EmulatorBadCopyTest,
    testing::Values(
        BadCopyCase{"HostToHostNullSource", nuvMemcpyHostToHost, kBadSource, BadPointer::Null,
                    nuvErrorInvalidValue},
        BadCopyCase{"HostToHostNullDestination", nuvMemcpyHostToHost, kBadDestination,
                    BadPointer::Null, nuvErrorInvalidValue},
        BadCopyCase{"HostToDeviceNullSource", nuvMemcpyHostToDevice, kBadSource,
                    BadPointer::Null, nuvErrorInvalidValue},
        BadCopyCase{"HostToDeviceNullDestination", nuvMemcpyHostToDevice, kBadDestination,
                    BadPointer::Null, nuvErrorInvalidValue},
        BadCopyCase{"HostToDeviceHostDestination", nuvMemcpyHostToDevice, kBadDestination,
                    BadPointer::HostMemory, nuvErrorInvalidDevicePointer},
        BadCopyCase{"HostToDeviceFreedDestination", nuvMemcpyHostToDevice, kBadDestination,
                    BadPointer::Freed, nuvErrorInvalidDevicePointer},
        BadCopyCase{"HostToDeviceDestinationPastTheEnd", nuvMemcpyHostToDevice, kBadDestination,
                    BadPointer::PastTheEnd, nuvErrorInvalidDevicePointer},
        BadCopyCase{"DeviceToHostNullSource", nuvMemcpyDeviceToHost, kBadSource,
                    BadPointer::Null, nuvErrorInvalidValue},
        BadCopyCase{"DeviceToHostHostSource", nuvMemcpyDeviceToHost, kBadSource,
                    BadPointer::HostMemory, nuvErrorInvalidDevicePointer},
        BadCopyCase{"DeviceToHostFreedSource", nuvMemcpyDeviceToHost, kBadSource,
                    BadPointer::Freed, nuvErrorInvalidDevicePointer},
        BadCopyCase{"DeviceToHostSourcePastTheEnd", nuvMemcpyDeviceToHost, kBadSource,
                    BadPointer::PastTheEnd, nuvErrorInvalidDevicePointer},
        BadCopyCase{"DeviceToHostNullDestination", nuvMemcpyDeviceToHost, kBadDestination,
                    BadPointer::Null, nuvErrorInvalidValue},
        BadCopyCase{"DeviceToDeviceNullSource", nuvMemcpyDeviceToDevice, kBadSource,
                    BadPointer::Null, nuvErrorInvalidValue},
        BadCopyCase{"DeviceToDeviceHostSource", nuvMemcpyDeviceToDevice, kBadSource,
                    BadPointer::HostMemory, nuvErrorInvalidDevicePointer},
        BadCopyCase{"DeviceToDeviceFreedSource", nuvMemcpyDeviceToDevice, kBadSource,
                    BadPointer::Freed, nuvErrorInvalidDevicePointer},
        BadCopyCase{"DeviceToDeviceSourcePastTheEnd", nuvMemcpyDeviceToDevice, kBadSource,
                    BadPointer::PastTheEnd, nuvErrorInvalidDevicePointer},
        BadCopyCase{"DeviceToDeviceNullDestination", nuvMemcpyDeviceToDevice, kBadDestination,
                    BadPointer::Null, nuvErrorInvalidValue},
        BadCopyCase{"DeviceToDeviceHostDestination", nuvMemcpyDeviceToDevice, kBadDestination,
                    BadPointer::HostMemory, nuvErrorInvalidDevicePointer},
        BadCopyCase{"DeviceToDeviceFreedDestination", nuvMemcpyDeviceToDevice, kBadDestination,
                    BadPointer::Freed, nuvErrorInvalidDevicePointer},
        BadCopyCase{"DeviceToDeviceDestinationPastTheEnd", nuvMemcpyDeviceToDevice,
                    kBadDestination, BadPointer::PastTheEnd, nuvErrorInvalidDevicePointer}),
    [](const testing::TestParamInfo<BadCopyCase>& info) { return std::string(info.param.name); });

// 48 bytes holding 1 to 48, so bytes outside the set range keep values that differ from the fill.
TEST_F(EmulatorNuvRuntimeTest, MemsetFillsExactlyTheGivenBytes) {
  std::vector<uint8_t> host(48);
  std::iota(host.begin(), host.end(), uint8_t{1});
  void* device = nullptr;
  ASSERT_EQ(nuvMalloc(&device, host.size()), nuvSuccess);
  ASSERT_EQ(nuvMemcpy(device, host.data(), host.size(), nuvMemcpyHostToDevice),
            nuvSuccess);

  // The value is wider than a byte; the check below expects only its low byte 0xA5 to be written,
  // over bytes 8 to 23.
  EXPECT_EQ(nuvMemset(static_cast<uint8_t*>(device) + 8, 0x1A5, 16), nuvSuccess);
  std::vector<uint8_t> back(host.size());
  ASSERT_EQ(nuvMemcpy(back.data(), device, back.size(), nuvMemcpyDeviceToHost),
            nuvSuccess);
  for (size_t i = 0; i < back.size(); ++i) {
    const uint8_t expected = (i >= 8 && i < 24) ? 0xA5 : host[i];
    EXPECT_EQ(back[i], expected) << "byte " << i;
  }

  // 49 bytes from the start of a 48-byte allocation overrun it by one and must be refused.
  EXPECT_EQ(nuvMemset(device, 0, host.size() + 1), nuvErrorInvalidDevicePointer);
  EXPECT_EQ(nuvMemset(nullptr, 0, 4), nuvErrorInvalidValue);
  nuvFree(device);
}

// A null stream is accepted by synchronize but refused by destroy. After destroy the handle is
// refused by both, and a refused create with unknown flag 0x4 leaves the out-pointer null.
TEST_F(EmulatorNuvRuntimeTest, StreamsLiveUntilDestroyed) {
  nuvStream_t stream = nullptr;
  ASSERT_EQ(nuvStreamCreateWithFlags(&stream, nuvStreamNonBlocking), nuvSuccess);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(nuvStreamSynchronize(stream), nuvSuccess);
  EXPECT_EQ(nuvStreamSynchronize(nullptr), nuvSuccess);
  EXPECT_EQ(nuvDeviceSynchronize(), nuvSuccess);
  EXPECT_EQ(nuvStreamDestroy(stream), nuvSuccess);
  EXPECT_EQ(nuvStreamDestroy(stream), nuvErrorInvalidResourceHandle);
  EXPECT_EQ(nuvStreamSynchronize(stream), nuvErrorInvalidResourceHandle);
  EXPECT_EQ(nuvStreamDestroy(nullptr), nuvErrorInvalidResourceHandle);

  nuvStream_t untouched = nullptr;
  EXPECT_EQ(nuvStreamCreateWithFlags(&untouched, 0x4), nuvErrorInvalidValue);
  EXPECT_EQ(untouched, nullptr);
  EXPECT_EQ(nuvStreamCreateWithFlags(nullptr, 0), nuvErrorInvalidValue);
}

// Host work that appends its tag to a log and answers a given status.
struct Step {
  // Where tags are appended; it must outlive every queued call that uses this step.
  std::vector<int>* log;
  int tag;
  // What recordStep returns, so a step can make the queued work fail.
  nuvError_t result = nuvSuccess;
};

// Host callback for nuvLaunchHostFunc: userData must point to a live Step, and the log records the
// order in which queued work actually ran.
nuvError_t recordStep(void* userData) {
  const Step* step = static_cast<const Step*>(userData);
  step->log->push_back(step->tag);
  return step->result;
}

// Work queued on a non-blocking stream stays pending until that stream is synchronised:
// default-stream copies, memsets and a null-stream synchronise leave the log empty.
TEST_F(EmulatorNuvRuntimeTest, WorkOnANonBlockingStreamWaitsForItsStream) {
  nuvStream_t stream = nullptr;
  ASSERT_EQ(nuvStreamCreateWithFlags(&stream, nuvStreamNonBlocking), nuvSuccess);
  std::vector<int> log;
  Step first{&log, 1};
  Step second{&log, 2};
  ASSERT_EQ(nuvLaunchHostFunc(stream, &recordStep, &first), nuvSuccess);
  ASSERT_EQ(nuvLaunchHostFunc(stream, &recordStep, &second), nuvSuccess);

  // Neither the default stream nor its copies wait for a non-blocking stream.
  uint8_t byte = 0;
  void* device = nullptr;
  ASSERT_EQ(nuvMalloc(&device, 1), nuvSuccess);
  EXPECT_EQ(nuvMemcpy(device, &byte, 1, nuvMemcpyHostToDevice), nuvSuccess);
  EXPECT_EQ(nuvMemset(device, 0, 1), nuvSuccess);
  EXPECT_EQ(nuvStreamSynchronize(nullptr), nuvSuccess);
  EXPECT_TRUE(log.empty());

  EXPECT_EQ(nuvStreamSynchronize(stream), nuvSuccess);
  EXPECT_EQ(log, std::vector<int>({1, 2}));
  // A second synchronise must find the queue empty and not run the two steps again.
  EXPECT_EQ(nuvStreamSynchronize(stream), nuvSuccess);
  EXPECT_EQ(log, std::vector<int>({1, 2})) << "work ran twice";
  EXPECT_EQ(nuvFree(device), nuvSuccess);
  EXPECT_EQ(nuvStreamDestroy(stream), nuvSuccess);
}

// A blocking stream's pending work runs before any default-stream operation: the default-stream
// launch gives {1, 2}, and the plain copy afterwards runs step 3 first.
TEST_F(EmulatorNuvRuntimeTest, DefaultStreamCallsWaitForBlockingStreams) {
  nuvStream_t blocking = nullptr;
  ASSERT_EQ(nuvStreamCreateWithFlags(&blocking, nuvStreamDefault), nuvSuccess);
  std::vector<int> log;
  Step queued{&log, 1};
  Step now{&log, 2};
  ASSERT_EQ(nuvLaunchHostFunc(blocking, &recordStep, &queued), nuvSuccess);
  EXPECT_TRUE(log.empty());
  // Work on the default stream runs at once, after the blocking stream's.
  EXPECT_EQ(nuvLaunchHostFunc(nullptr, &recordStep, &now), nuvSuccess);
  EXPECT_EQ(log, std::vector<int>({1, 2}));

  Step copied{&log, 3};
  ASSERT_EQ(nuvLaunchHostFunc(blocking, &recordStep, &copied), nuvSuccess);
  uint8_t byte = 7;
  void* device = nullptr;
  ASSERT_EQ(nuvMalloc(&device, 1), nuvSuccess);
  EXPECT_EQ(nuvMemcpy(device, &byte, 1, nuvMemcpyHostToDevice), nuvSuccess);
  EXPECT_EQ(log, std::vector<int>({1, 2, 3}));
  EXPECT_EQ(nuvFree(device), nuvSuccess);
  EXPECT_EQ(nuvStreamDestroy(blocking), nuvSuccess);
}

// Host work that fills a device range with one byte value.
struct Fill {
  // Address written on the host with std::memset, so the range must lie inside a live allocation
  // when the callback runs.
  void* device;
  uint8_t value;
  size_t count;
};

// Writes through the device pointer with the host memset; the test relies on emulated device
// memory being addressable from the host.
nuvError_t fillDevice(void* userData) {
  const Fill* fill = static_cast<const Fill*>(userData);
  std::memset(fill->device, fill->value, fill->count);
  return nuvSuccess;
}

// A memset is as synchronous as a copy: it runs after the work queued on
// blocking streams, so the queued fill cannot land on top of it.
TEST_F(EmulatorNuvRuntimeTest, MemsetWaitsForBlockingStreams) {
  // Trace: 16 zero bytes, fill of 0x77 queued, then nuvMemset of bytes 4 to 11. If the fill ran
  // first, 0-3 and 12-15 read 0x77 and 4-11 read 0; if it ran after the memset, all 16 would read
  // 0x77.
  constexpr size_t kBytes = 16;
  void* device = nullptr;
  ASSERT_EQ(nuvMalloc(&device, kBytes), nuvSuccess);
  const std::vector<uint8_t> zeros(kBytes, 0);
  ASSERT_EQ(nuvMemcpy(device, zeros.data(), kBytes, nuvMemcpyHostToDevice), nuvSuccess);
  nuvStream_t blocking = nullptr;
  ASSERT_EQ(nuvStreamCreateWithFlags(&blocking, nuvStreamDefault), nuvSuccess);
  Fill fill{device, 0x77, kBytes};
  ASSERT_EQ(nuvLaunchHostFunc(blocking, &fillDevice, &fill), nuvSuccess);

  // Bytes 4 to 11 set to 0 after the fill; the others keep the fill's 0x77.
  EXPECT_EQ(nuvMemset(static_cast<uint8_t*>(device) + 4, 0, 8), nuvSuccess);
  std::vector<uint8_t> back(kBytes);
  ASSERT_EQ(nuvMemcpy(back.data(), device, kBytes, nuvMemcpyDeviceToHost), nuvSuccess);
  for (size_t i = 0; i < kBytes; ++i) {
    const unsigned expected = i >= 4 && i < 12 ? 0x00 : 0x77;
    EXPECT_EQ(static_cast<unsigned>(back[i]), expected)
        << "byte " << i << ": the fill queued on the blocking stream ran after nuvMemset";
  }
  EXPECT_EQ(nuvStreamDestroy(blocking), nuvSuccess);
  EXPECT_EQ(nuvFree(device), nuvSuccess);
}

// Steps are tagged by what drains them, so the expected {1, 3, 2} follows call order: free drains
// 1, device synchronise 3, destroy 2.
TEST_F(EmulatorNuvRuntimeTest, FreeDestroyAndDeviceSynchronizeRunPendingWork) {
  std::vector<int> log;
  Step beforeFree{&log, 1};
  Step beforeDestroy{&log, 2};
  Step beforeDeviceSync{&log, 3};
  nuvStream_t stream = nullptr;
  ASSERT_EQ(nuvStreamCreateWithFlags(&stream, nuvStreamNonBlocking), nuvSuccess);
  void* device = nullptr;
  ASSERT_EQ(nuvMalloc(&device, 16), nuvSuccess);

  ASSERT_EQ(nuvLaunchHostFunc(stream, &recordStep, &beforeFree), nuvSuccess);
  EXPECT_EQ(nuvFree(device), nuvSuccess);
  EXPECT_EQ(log, std::vector<int>({1})) << "memory was freed under pending work";

  ASSERT_EQ(nuvLaunchHostFunc(stream, &recordStep, &beforeDeviceSync), nuvSuccess);
  EXPECT_EQ(nuvDeviceSynchronize(), nuvSuccess);
  EXPECT_EQ(log, std::vector<int>({1, 3}));

  ASSERT_EQ(nuvLaunchHostFunc(stream, &recordStep, &beforeDestroy), nuvSuccess);
  EXPECT_EQ(nuvStreamDestroy(stream), nuvSuccess);
  EXPECT_EQ(log, std::vector<int>({1, 3, 2}));
}

// A failing step does not stop later ones, its status is returned once by the next synchronise and
// then cleared. Running at a free defers the report to the next nuvDeviceSynchronize; destroy
// returns it directly.
TEST_F(EmulatorNuvRuntimeTest, AFailureOfEnqueuedWorkIsReportedOnce) {
  nuvStream_t stream = nullptr;
  ASSERT_EQ(nuvStreamCreateWithFlags(&stream, nuvStreamNonBlocking), nuvSuccess);
  std::vector<int> log;
  // Reused below, so each launch appends another tag 1 to the log.
  Step failing{&log, 1, nuvErrorLaunchFailure};
  Step after{&log, 2};
  ASSERT_EQ(nuvLaunchHostFunc(stream, &recordStep, &failing), nuvSuccess);
  ASSERT_EQ(nuvLaunchHostFunc(stream, &recordStep, &after), nuvSuccess);
  EXPECT_EQ(nuvStreamSynchronize(stream), nuvErrorLaunchFailure);
  EXPECT_EQ(log, std::vector<int>({1, 2})) << "a failure stops nothing after it";
  EXPECT_EQ(nuvStreamSynchronize(stream), nuvSuccess);

  // Work that ran at a free is still reported by the next synchronisation.
  ASSERT_EQ(nuvLaunchHostFunc(stream, &recordStep, &failing), nuvSuccess);
  void* device = nullptr;
  ASSERT_EQ(nuvMalloc(&device, 1), nuvSuccess);
  EXPECT_EQ(nuvFree(device), nuvSuccess);
  EXPECT_EQ(nuvDeviceSynchronize(), nuvErrorLaunchFailure);
  EXPECT_EQ(nuvDeviceSynchronize(), nuvSuccess);

  ASSERT_EQ(nuvLaunchHostFunc(stream, &recordStep, &failing), nuvSuccess);
  EXPECT_EQ(nuvStreamDestroy(stream), nuvErrorLaunchFailure);

  // The default stream hands the work's own result back.
  EXPECT_EQ(nuvLaunchHostFunc(nullptr, &recordStep, &failing), nuvErrorLaunchFailure);
}

// A null function is refused even on the default stream, and a destroyed stream refuses new work;
// the empty log shows nothing ran.
TEST_F(EmulatorNuvRuntimeTest, HostWorkNeedsAFunctionAndALiveStream) {
  std::vector<int> log;
  Step step{&log, 1};
  EXPECT_EQ(nuvLaunchHostFunc(nullptr, nullptr, &step), nuvErrorInvalidValue);
  nuvStream_t stream = nullptr;
  ASSERT_EQ(nuvStreamCreateWithFlags(&stream, nuvStreamNonBlocking), nuvSuccess);
  ASSERT_EQ(nuvStreamDestroy(stream), nuvSuccess);
  EXPECT_EQ(nuvLaunchHostFunc(stream, &recordStep, &step), nuvErrorInvalidResourceHandle);
  EXPECT_TRUE(log.empty());
}

// Out-of-range codes 12345 and -1 must still get a non-null, non-empty text.
TEST(EmulatorNuvErrorStringTest, EveryCodeHasItsOwnText) {
  const std::vector<nuvError_t> codes = {
      nuvSuccess,
      nuvErrorInvalidValue,
      nuvErrorMemoryAllocation,
      nuvErrorNoDevice,
      nuvErrorInvalidDevice,
      nuvErrorInvalidDevicePointer,
      nuvErrorInvalidMemcpyDirection,
      nuvErrorInvalidResourceHandle,
      nuvErrorUnknown,
      nuvErrorLaunchFailure,
      static_cast<nuvError_t>(12345),
      static_cast<nuvError_t>(-1)};
  // The pair loop stops i two short of the end, so with 12 codes i runs 0 to 9 and the pair of the
  // two unknown codes is never compared, while each is still compared with every known code.
  std::vector<std::string> texts;
  for (nuvError_t code : codes) {
    const char* text = nuvGetErrorString(code);
    ASSERT_NE(text, nullptr) << "code " << code;
    EXPECT_NE(std::string(text), "") << "code " << code;
    texts.emplace_back(text);
  }
  // Known codes are told apart; the two unknown values may share a text.
  for (size_t i = 0; i + 2 < texts.size(); ++i)
    for (size_t j = i + 1; j < texts.size(); ++j)
      EXPECT_NE(texts[i], texts[j]) << "codes " << codes[i] << " and " << codes[j];
}

} // namespace
