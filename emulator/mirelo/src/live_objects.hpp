// A set of the objects of one kind that the library handed out and that
// have not been destroyed yet.
//
// Handles cross the interface as raw pointers. Checking them against this
// set turns a destroyed, foreign or garbage pointer into a status instead of
// a use-after-free or a double delete.
#ifndef MIRELO_EMULATOR_LIVE_OBJECTS_HPP
#define MIRELO_EMULATOR_LIVE_OBJECTS_HPP

#include <mutex>
#include <new>
#include <unordered_set>

namespace mirelo::emulator {

template <typename T> class LiveObjects {
public:
  // False when the set cannot grow; the object is then not registered.
  bool add(const T* object) {
    std::lock_guard<std::mutex> lock(mMutex);
    try {
      mObjects.insert(object);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }

  // False when the object is not registered.
  bool remove(const T* object) {
    std::lock_guard<std::mutex> lock(mMutex);
    return mObjects.erase(object) != 0;
  }

  bool contains(const T* object) const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mObjects.count(object) != 0;
  }

private:
  mutable std::mutex mMutex;
  std::unordered_set<const T*> mObjects;
};

} // namespace mirelo::emulator

#endif // MIRELO_EMULATOR_LIVE_OBJECTS_HPP
