#include "engine/GlobalEngine.h"

#include <mutex>
#include <utility>

namespace lumen {

namespace {

// The installed engine behind a mutex held only while the pointer is copied
// or swapped. Not std::atomic<std::shared_ptr>: libstdc++ 12 releases that
// type's internal lock with relaxed order after a load, so a load and a
// following store race on the stored pointer (ThreadSanitizer reports it,
// and weakly ordered processors may pair the new pointer with the old
// reference count).
struct EngineSlot {
  std::mutex mutex;
  EnginePtr engine;
};

EngineSlot& Slot() {
  // Constructed on first use, never destroyed: the exports may run while
  // the process is tearing static objects down.
  static auto* slot = new EngineSlot();
  return *slot;
}

}  // namespace

EnginePtr CurrentEngine() {
  EngineSlot& slot = Slot();
  std::lock_guard<std::mutex> lock(slot.mutex);
  return slot.engine;
}

void InstallEngine(EnginePtr engine) {
  EngineSlot& slot = Slot();
  {
    std::lock_guard<std::mutex> lock(slot.mutex);
    slot.engine.swap(engine);
  }
  // The replaced engine, if no query holds it any more, is released here,
  // outside the lock, so that queries never wait for its destruction.
}

}  // namespace lumen
