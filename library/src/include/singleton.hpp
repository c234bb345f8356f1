// A process-wide instance built on first use.
#ifndef MIRELO_LIBRARY_SINGLETON_HPP
#define MIRELO_LIBRARY_SINGLETON_HPP

#include <memory>

namespace mirelo {

// Base of a class T (T derives from LazySingleton<T>) that exists once per
// process. Nothing is built until the first instance() call, so a program
// that never uses T never pays for it; the object lives until exit.
//
// The function-local static gives the language's guarded initialisation:
// concurrent first callers wait for the one that constructs, and a
// constructor that throws leaves nothing behind, so the next call retries.
template <typename T> class LazySingleton {
public:
  static const std::unique_ptr<T> &instance() {
    static std::unique_ptr<T> sInstance = std::make_unique<T>();
    return sInstance;
  }
};

} // namespace mirelo

#endif // MIRELO_LIBRARY_SINGLETON_HPP
