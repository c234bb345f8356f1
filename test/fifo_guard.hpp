// A guard for tests that hand a FIFO to code that must not block on it.
#ifndef MIRELO_TEST_FIFO_GUARD_HPP
#define MIRELO_TEST_FIFO_GUARD_HPP

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <utility>

namespace mirelo_test {

/// Runs \p call on a thread of its own and returns its result. Should the
/// call still run after a minute, it is taken to be blocked in opening the
/// FIFO at \p fifo: the FIFO is then opened for reading and writing at
/// once, which releases an open() waiting for either end, \p blocked is
/// set and the call's result is returned all the same. The minute is no
/// speed limit: the calls under test either return at once or never.
template <typename Call>
auto unlessBlockedOnFifo(const std::string &fifo, Call call, bool &blocked) {
  using Result = decltype(call());
  std::packaged_task<Result()> task(std::move(call));
  std::future<Result> result = task.get_future();
  std::thread thread(std::move(task));
  blocked = result.wait_for(std::chrono::minutes(1)) != std::future_status::ready;
  int release = -1;
  if (blocked)
    release = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  thread.join();
  if (release >= 0)
    ::close(release);
  return result.get();
}

} // namespace mirelo_test

#endif // MIRELO_TEST_FIFO_GUARD_HPP
