// Thread support of the host reference kernels.
#ifndef ZORB_LIBRARY_UTILITY_HOST_TENSOR_HPP
#define ZORB_LIBRARY_UTILITY_HOST_TENSOR_HPP

#include <thread>
#include <utility>

namespace zorb {

// A std::thread that joins itself when destroyed, so that a kernel which
// starts workers cannot return, or unwind from an exception, while one of
// them still reads the kernel's argument.
struct joinable_thread : std::thread {
  joinable_thread() noexcept = default;

  template <typename Callable, typename... Args>
  explicit joinable_thread(Callable &&callable, Args &&...args)
      : std::thread(std::forward<Callable>(callable),
                    std::forward<Args>(args)...) {}

  joinable_thread(joinable_thread &&) noexcept = default;
  joinable_thread &operator=(joinable_thread &&) noexcept = default;

  ~joinable_thread() {
    if (joinable())
      join();
  }
};

} // namespace zorb

#endif // ZORB_LIBRARY_UTILITY_HOST_TENSOR_HPP
