// A test program on the shared main whose one test reports what the options
// singleton holds, so that the main's paths can be checked from outside.
#include <cstdio>

#include <gtest/gtest.h>

#include "mirelo_options.hpp"

TEST(DriverProbe, ReportsHandedOverOptions) {
  const auto &options = mirelo::MireloOptions::instance();
  ASSERT_NE(options, nullptr);
  std::printf("options: y=[%s] o=[%s] l=[%s] omit=%d v=[%s] hot_runs=%d "
              "cold_runs=%d default_params=%d ostream=[%s] log_ostream=[%s]\n",
              options->inputFilename().c_str(), options->outputFilename().c_str(),
              options->logFilename().c_str(), options->omits(),
              options->validation().c_str(), options->hotRuns(), options->coldRuns(),
              options->usingDefaultParams() ? 1 : 0,
              options->ostreamFilename().c_str(),
              options->logOstreamFilename().c_str());
}
