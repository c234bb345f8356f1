// The helpers of the API tests, which own one test's library objects,
// device buffers and environment settings, and compare their results.
#ifndef MIRELO_TEST_API_TEST_HELPERS_HPP
#define MIRELO_TEST_API_TEST_HELPERS_HPP

#include "api_objects.hpp"
#include "device_buffer.hpp"
#include "same_elements.hpp"
#include "scoped_environment_variable.hpp"

#endif // MIRELO_TEST_API_TEST_HELPERS_HPP
