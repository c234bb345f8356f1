// The nuv GPU runtime interface.
//
// Host emulator notes: "device" memory is host memory, and every call but
// nuvLaunchHostFunc on a created stream completes its work before it
// returns. Work enqueued on a created stream runs when something waits for
// it (see nuvLaunchHostFunc). The runtime shows 2 devices;
// NUV_VISIBLE_DEVICES (and, applied before it, KOLT_VISIBLE_DEVICES) select
// and renumber them: a comma list of ordinals, "-1" or an empty list for
// none, the list ending at its first invalid or repeated entry. Both are
// read once, when the runtime is first used.
#ifndef NUV_RUNTIME_H
#define NUV_RUNTIME_H

#include <cstddef>
#include <cstdint>

#include "nuv_runtime_types.h"

#ifndef NUV_API
#define NUV_API __attribute__((visibility("default")))
#endif

typedef enum nuvError_t : int32_t {
  nuvSuccess = 0,
  nuvErrorInvalidValue = 1,           // A null or out-of-range argument.
  nuvErrorMemoryAllocation = 2,       // Not enough device memory.
  nuvErrorNoDevice = 3,               // No device is visible.
  nuvErrorInvalidDevice = 4,          // No visible device has that ordinal.
  nuvErrorInvalidDevicePointer = 5,   // Not (inside) a live device allocation.
  nuvErrorInvalidMemcpyDirection = 6, // A copy kind outside 0 to 3.
  nuvErrorInvalidResourceHandle = 7,  // Not a live stream.
  nuvErrorUnknown = 8,                // An unexpected internal failure.
  nuvErrorLaunchFailure = 9,          // Work enqueued on a stream failed.
} nuvError_t;

typedef enum nuvMemcpyKind : int32_t {
  nuvMemcpyHostToHost = 0,
  nuvMemcpyHostToDevice = 1,
  nuvMemcpyDeviceToHost = 2,
  nuvMemcpyDeviceToDevice = 3,
} nuvMemcpyKind;

// Flags of nuvStreamCreateWithFlags.
#define nuvStreamDefault 0x00u
#define nuvStreamNonBlocking 0x01u

// Host work enqueued on a stream; anything but nuvSuccess marks the stream
// as failed until it is next synchronised.
typedef nuvError_t (*nuvHostFn_t)(void* userData);

// Device properties. Only the fields below are filled; the record is
// versioned by its name so that later layouts can sit beside it.
typedef struct nuvDeviceProp_tR0600 {
  char name[256];     // Marketing name, NUL-terminated.
  char archName[256]; // Architecture name, NUL-terminated.
  size_t totalGlobalMem;
  int warpSize;
  int multiProcessorCount;
  int maxThreadsPerBlock;
  int major;
  int minor;
} nuvDeviceProp_tR0600;

extern "C" {

// A printable text for every value, unknown values included.
NUV_API const char* nuvGetErrorString(nuvError_t error);

// Writes the number of visible devices (0 with nuvErrorNoDevice when none).
NUV_API nuvError_t nuvGetDeviceCount(int* count);
// The current device is per thread; a thread starts on device 0.
NUV_API nuvError_t nuvGetDevice(int* device);
NUV_API nuvError_t nuvSetDevice(int device);
NUV_API nuvError_t nuvGetDevicePropertiesR0600(nuvDeviceProp_tR0600* props, int device);
// Runs the pending work of every stream; reports (and clears) the first
// failure of any stream.
NUV_API nuvError_t nuvDeviceSynchronize(void);

// Allocates `size` bytes, aligned to 256 bytes, on the current device.
// Writes nothing on failure; a size of 0 gives a null pointer.
NUV_API nuvError_t nuvMalloc(void** ptr, size_t size);
// Accepts null; anything else must come from nuvMalloc and not be freed yet.
// Like a device's free, it first waits for the pending work of every stream,
// which may still use the memory.
NUV_API nuvError_t nuvFree(void* ptr);
// Device-side ranges must lie inside one live allocation. Copies and fills
// belong to the default stream: they first run the pending work of the
// streams created without nuvStreamNonBlocking, never that of the others.
NUV_API nuvError_t nuvMemcpy(void* dst, const void* src, size_t count, nuvMemcpyKind kind);
NUV_API nuvError_t nuvMemset(void* devPtr, int value, size_t count);

NUV_API nuvError_t nuvStreamCreateWithFlags(nuvStream_t* stream, unsigned int flags);
// Runs the stream's pending work in order on the calling thread and reports
// (and clears) the stream's first failure. Null is the default stream, which
// always exists: waiting for it runs the pending work of the streams created
// without nuvStreamNonBlocking.
NUV_API nuvError_t nuvStreamSynchronize(nuvStream_t stream);
// Runs the stream's pending work first and reports its failure as
// nuvStreamSynchronize does; the stream is destroyed either way.
NUV_API nuvError_t nuvStreamDestroy(nuvStream_t stream);
// Enqueues fn(userData) on a created stream, after the work already there;
// it runs on the thread that next waits for the stream (a synchronisation,
// nuvFree, or a default-stream call for streams that block). On the null
// stream it runs now, after the pending work of the blocking streams, and
// its result is returned. fn must not wait for streams itself.
NUV_API nuvError_t nuvLaunchHostFunc(nuvStream_t stream, nuvHostFn_t fn, void* userData);

} // extern "C"

#endif // NUV_RUNTIME_H
