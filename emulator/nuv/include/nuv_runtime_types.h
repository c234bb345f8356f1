// Types of the nuv GPU runtime interface shared with library code.
#ifndef NUV_RUNTIME_TYPES_H
#define NUV_RUNTIME_TYPES_H

// A stream handle; the null stream is the default stream.
typedef struct nuvStreamOpaque* nuvStream_t;

// A double-precision complex number: real part first.
typedef struct nuvDoubleComplex {
  double x;
  double y;
} nuvDoubleComplex;

#endif // NUV_RUNTIME_TYPES_H
