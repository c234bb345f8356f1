// The nuv GPU runtime interface.
//
// Host emulator notes: "device" memory is host memory and every call
// completes its work before it returns, so stream and device
// synchronisation only check their arguments. The runtime shows 2 devices;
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
NUV_API nuvError_t nuvDeviceSynchronize(void);

// Allocates `size` bytes, aligned to 256 bytes, on the current device.
// Writes nothing on failure; a size of 0 gives a null pointer.
NUV_API nuvError_t nuvMalloc(void** ptr, size_t size);
// Accepts null; anything else must come from nuvMalloc and not be freed yet.
NUV_API nuvError_t nuvFree(void* ptr);
// Device-side ranges must lie inside one live allocation.
NUV_API nuvError_t nuvMemcpy(void* dst, const void* src, size_t count, nuvMemcpyKind kind);
NUV_API nuvError_t nuvMemset(void* devPtr, int value, size_t count);

NUV_API nuvError_t nuvStreamCreateWithFlags(nuvStream_t* stream, unsigned int flags);
// Null is the default stream, which always exists.
NUV_API nuvError_t nuvStreamSynchronize(nuvStream_t stream);
NUV_API nuvError_t nuvStreamDestroy(nuvStream_t stream);

} // extern "C"

#endif // NUV_RUNTIME_H
