// Public enumerations and handle types of the Mirelo tensor library.
//
// Every enumeration has a fixed 32-bit underlying type so that callers may
// cast out-of-range values (for example 64) into them without undefined
// behaviour.
#ifndef MIRELO_TYPES_H
#define MIRELO_TYPES_H

#include <cstddef>
#include <cstdint>

typedef enum mireloStatus_t : uint32_t {
  MIRELO_STATUS_SUCCESS = 0,
  MIRELO_STATUS_NOT_INITIALIZED = 1,
  MIRELO_STATUS_ALLOC_FAILED = 3,
  MIRELO_STATUS_INVALID_VALUE = 7,
  MIRELO_STATUS_ARCH_MISMATCH = 8,
  MIRELO_STATUS_EXECUTION_FAILED = 13,
  MIRELO_STATUS_INTERNAL_ERROR = 14,
  MIRELO_STATUS_NOT_SUPPORTED = 15,
  MIRELO_STATUS_ZORB_ERROR = 17,
  MIRELO_STATUS_NUV_ERROR = 18,
  MIRELO_STATUS_INSUFFICIENT_WORKSPACE = 19,
  MIRELO_STATUS_INSUFFICIENT_DRIVER = 20,
  MIRELO_STATUS_IO_ERROR = 21,
} mireloStatus_t;

typedef enum mireloDataType_t : uint32_t {
  MIRELO_R_32F = 0,
  MIRELO_R_64F = 1,
  MIRELO_R_16F = 2,
  MIRELO_R_8I = 3,
  MIRELO_C_32F = 4,
  MIRELO_C_64F = 5,
  MIRELO_C_16F = 6,
  MIRELO_C_8I = 7,
  MIRELO_R_8U = 8,
  MIRELO_C_8U = 9,
  MIRELO_R_32I = 10,
  MIRELO_C_32I = 11,
  MIRELO_R_32U = 12,
  MIRELO_C_32U = 13,
  MIRELO_R_16BF = 14,
  MIRELO_C_16BF = 15,
  MIRELO_R_4I = 16,
  MIRELO_C_4I = 17,
  MIRELO_R_4U = 18,
  MIRELO_C_4U = 19,
  MIRELO_R_16I = 20,
  MIRELO_C_16I = 21,
  MIRELO_R_16U = 22,
  MIRELO_C_16U = 23,
  MIRELO_R_64I = 24,
  MIRELO_C_64I = 25,
  MIRELO_R_64U = 26,
  MIRELO_C_64U = 27,
} mireloDataType_t;

typedef enum mireloComputeDescriptor_t : uint32_t {
  MIRELO_COMPUTE_DESC_NONE = 0,
  MIRELO_COMPUTE_DESC_16F = 1,
  MIRELO_COMPUTE_DESC_32F = 4,
  MIRELO_COMPUTE_DESC_64F = 16,
  MIRELO_COMPUTE_DESC_8U = 64,
  MIRELO_COMPUTE_DESC_32U = 128,
  MIRELO_COMPUTE_DESC_8I = 256,
  MIRELO_COMPUTE_DESC_32I = 512,
  MIRELO_COMPUTE_DESC_16BF = 1024,
  MIRELO_COMPUTE_DESC_C32F = 2048,
  MIRELO_COMPUTE_DESC_C64F = 4096,
} mireloComputeDescriptor_t;

typedef enum mireloOperator_t : uint32_t {
  MIRELO_OP_IDENTITY = 1,
  MIRELO_OP_SQRT = 2,
  MIRELO_OP_ADD = 3,
  MIRELO_OP_MUL = 5,
  MIRELO_OP_MAX = 6,
  MIRELO_OP_MIN = 7,
  MIRELO_OP_RELU = 8,
  MIRELO_OP_CONJ = 9,
  MIRELO_OP_RCP = 10,
  MIRELO_OP_SIGMOID = 11,
  MIRELO_OP_TANH = 12,
  MIRELO_OP_EXP = 22,
  MIRELO_OP_LOG = 23,
  MIRELO_OP_ABS = 24,
  MIRELO_OP_NEG = 25,
  MIRELO_OP_SIN = 26,
  MIRELO_OP_COS = 27,
  MIRELO_OP_TAN = 28,
  MIRELO_OP_SINH = 29,
  MIRELO_OP_COSH = 30,
  MIRELO_OP_ASIN = 31,
  MIRELO_OP_ACOS = 32,
  MIRELO_OP_ATAN = 33,
  MIRELO_OP_ASINH = 34,
  MIRELO_OP_ACOSH = 35,
  MIRELO_OP_ATANH = 36,
  MIRELO_OP_CEIL = 37,
  MIRELO_OP_FLOOR = 38,
  MIRELO_OP_UNKNOWN = 126,
} mireloOperator_t;

typedef enum mireloAlgo_t : int32_t {
  MIRELO_ALGO_DEFAULT = -1,
  MIRELO_ALGO_DEFAULT_PATIENT = -6,
  MIRELO_ALGO_ACTOR_CRITIC = -8,
} mireloAlgo_t;

typedef enum mireloWorksizePreference_t : uint32_t {
  MIRELO_WORKSPACE_MIN = 1,
  MIRELO_WORKSPACE_DEFAULT = 2,
  MIRELO_WORKSPACE_MAX = 3,
} mireloWorksizePreference_t;

typedef enum mireloLogLevel_t : uint32_t {
  MIRELO_LOG_LEVEL_OFF = 0,
  MIRELO_LOG_LEVEL_ERROR = 1,
  MIRELO_LOG_LEVEL_PERF_TRACE = 2,
  MIRELO_LOG_LEVEL_PERF_HINT = 4,
  MIRELO_LOG_LEVEL_HEURISTICS_TRACE = 8,
  MIRELO_LOG_LEVEL_API_TRACE = 16,
} mireloLogLevel_t;

typedef enum mireloJitMode_t : uint32_t {
  MIRELO_JIT_MODE_NONE = 0,
  MIRELO_JIT_MODE_DEFAULT = 1,
} mireloJitMode_t;

typedef enum mireloPlanAttribute_t : uint32_t {
  MIRELO_PLAN_REQUIRED_WORKSPACE = 0,
} mireloPlanAttribute_t;

typedef enum mireloPlanPreferenceAttribute_t : uint32_t {
  MIRELO_PLAN_PREFERENCE_AUTOTUNE_MODE = 0,     // one mireloAutotuneMode_t
  MIRELO_PLAN_PREFERENCE_CACHE_MODE = 1,        // one mireloCacheMode_t
  MIRELO_PLAN_PREFERENCE_INCREMENTAL_COUNT = 2, // one int32_t
  MIRELO_PLAN_PREFERENCE_ALGO = 3,              // one mireloAlgo_t
  MIRELO_PLAN_PREFERENCE_KERNEL_RANK = 4,       // one int32_t
  MIRELO_PLAN_PREFERENCE_JIT = 5,               // one mireloJitMode_t
} mireloPlanPreferenceAttribute_t;

typedef enum mireloAutotuneMode_t : uint32_t {
  MIRELO_AUTOTUNE_MODE_NONE = 0,
  MIRELO_AUTOTUNE_MODE_INCREMENTAL = 1,
} mireloAutotuneMode_t;

typedef enum mireloCacheMode_t : uint32_t {
  MIRELO_CACHE_MODE_NONE = 0,
  MIRELO_CACHE_MODE_PEDANTIC = 1,
} mireloCacheMode_t;

typedef enum mireloOperationDescriptorAttribute_t : uint32_t {
  MIRELO_OPERATION_DESCRIPTOR_TAG = 0,           // one uint32_t
  MIRELO_OPERATION_DESCRIPTOR_SCALAR_TYPE = 1,   // one mireloDataType_t, read only
  MIRELO_OPERATION_DESCRIPTOR_FLOPS = 2,         // one float
  MIRELO_OPERATION_DESCRIPTOR_MOVED_BYTES = 3,   // one float
  MIRELO_OPERATION_DESCRIPTOR_PADDING_LEFT = 4,  // one uint32_t per output mode
  MIRELO_OPERATION_DESCRIPTOR_PADDING_RIGHT = 5, // one uint32_t per output mode
  MIRELO_OPERATION_DESCRIPTOR_PADDING_VALUE = 6, // 4 bytes
} mireloOperationDescriptorAttribute_t;

// Receives every log message whose level is in the logger's mask: the level
// (one mireloLogLevel_t bit), the name of the library function that logged
// and the message. Both texts are NUL-terminated and never null.
typedef void (*mireloLoggerCallback_t)(int32_t level, const char* funcName,
                                       const char* msg);

// Opaque handles. The structs are defined inside the library only.
typedef struct mireloContext* mireloHandle_t;
struct mireloTensorDescriptor;
typedef struct mireloTensorDescriptor* mireloTensorDescriptor_t;
struct mireloOperationDescriptor;
typedef struct mireloOperationDescriptor* mireloOperationDescriptor_t;
typedef struct mireloPlanPreference* mireloPlanPreference_t;
typedef struct mireloPlan* mireloPlan_t;

#endif // MIRELO_TYPES_H
