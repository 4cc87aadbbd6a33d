#include "engine/GlobalEngine.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>

namespace lumen {

namespace {

// The installed engine behind a mutex held only while the pointer is copied
// or swapped, and a generation that counts installs. Not
// std::atomic<std::shared_ptr>: libstdc++ 12 releases that type's internal
// lock with relaxed order after a load, so a load and a following store race
// on the stored pointer (ThreadSanitizer reports it, and weakly ordered
// processors may pair the new pointer with the old reference count).
struct EngineSlot {
  std::mutex mutex;
  EnginePtr engine;
  std::atomic<uint64_t> generation{0};
};

EngineSlot& Slot() {
  // Constructed on first use, never destroyed: the exports may run while
  // the process is tearing static objects down.
  static auto* slot = new EngineSlot();
  return *slot;
}

// Each thread remembers the engine it last read, weakly: a query takes the
// slot's mutex only when an install happened since, and otherwise a
// reference through the weak pointer (one atomic step on the engine's
// count). Being weak, the memory keeps no engine alive: a replaced engine
// is destroyed when its last query ends, whatever idle threads remember.
struct RememberedEngine {
  uint64_t generation = UINT64_MAX;
  std::weak_ptr<const NluEngine> engine;
};

}  // namespace

EnginePtr CurrentEngine() {
  EngineSlot& slot = Slot();
  thread_local RememberedEngine remembered;
  const uint64_t generation = slot.generation.load(std::memory_order_acquire);
  if (generation == remembered.generation) {
    if (EnginePtr engine = remembered.engine.lock()) return engine;
  }
  EnginePtr engine;
  {
    std::lock_guard<std::mutex> lock(slot.mutex);
    engine = slot.engine;
    remembered.generation = slot.generation.load(std::memory_order_relaxed);
  }
  remembered.engine = engine;
  return engine;
}

void InstallEngine(EnginePtr engine) {
  EngineSlot& slot = Slot();
  {
    std::lock_guard<std::mutex> lock(slot.mutex);
    slot.engine.swap(engine);
    slot.generation.fetch_add(1, std::memory_order_release);
  }
  // The replaced engine, if no query holds it any more, is released here,
  // outside the lock, so that queries never wait for its destruction.
}

}  // namespace lumen
