#include "engine/GlobalEngine.h"

#include <atomic>

namespace lumen {

namespace {

std::atomic<EnginePtr>& Slot() {
  // Constructed on first use, never destroyed: the exports may run while
  // the process is tearing static objects down.
  static auto* slot = new std::atomic<EnginePtr>();
  return *slot;
}

}  // namespace

EnginePtr CurrentEngine() { return Slot().load(std::memory_order_acquire); }

void InstallEngine(EnginePtr engine) { Slot().store(std::move(engine), std::memory_order_release); }

}  // namespace lumen
