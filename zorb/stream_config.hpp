// Run settings handed to a kernel invoker.
#ifndef ZORB_STREAM_CONFIG_HPP
#define ZORB_STREAM_CONFIG_HPP

#include "nuv_runtime_types.h"

struct StreamConfig {
  nuvStream_t stream_id_ = nullptr; // Null is the default stream.
  bool time_kernel_ = false;
  int log_level_ = 0;
  int cold_niters_ = 5; // Untimed runs before a timed measurement.
  int nrepeat_ = 50;    // Timed runs of a measurement.
  bool flush_cache = false;
  int rotating_count = 1;
};

#endif // ZORB_STREAM_CONFIG_HPP
