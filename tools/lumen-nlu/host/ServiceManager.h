// The tool's service manager: each service registered under the lookup
// name of its interface, and that interface offered by the service object
// under the same name.
//
// Thread-safe: the library looks services up from the host's thread, its
// update thread and the download callbacks. Registration happens before
// the manager is handed to the library.
#ifndef LUMEN_NLU_HOST_SERVICE_MANAGER_H_
#define LUMEN_NLU_HOST_SERVICE_MANAGER_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "cp/ServiceInterfaces.h"

namespace lumen::cli {

// Counts the interface holders of one service that are alive. The
// library's update run keeps the gray interface until its last message, so
// "one was handed out and none is alive any more" marks the end of a run.
class InterfaceUse {
 public:
  void Acquired();
  void Released();
  // Waits until at least one holder was handed out and none is alive, or
  // until deadline. Returns whether that happened.
  bool WaitUntilIdle(std::chrono::steady_clock::time_point deadline) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  int handedOut_ = 0;
  int alive_ = 0;
};

class HostServiceManager : public cp::ServiceManagerInterface {
 public:
  // Registers service under T::kLookupName. With use, every interface
  // holder handed out for it is counted there.
  template <typename T>
  void Register(std::shared_ptr<T> service, std::shared_ptr<InterfaceUse> use = nullptr);

  std::shared_ptr<cp::ServiceInterface> getService(const std::string& name) override;
  void addRef() override { references_.fetch_add(1); }
  void release() override { references_.fetch_sub(1); }

  int references() const { return references_.load(); }

  // The address handed to AttachServiceManager.
  int64_t Address() {
    return static_cast<int64_t>(
        reinterpret_cast<intptr_t>(static_cast<cp::ServiceManagerInterface*>(this)));
  }

 private:
  void Add(const std::string& name, std::shared_ptr<cp::ServiceInterface> service);

  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<cp::ServiceInterface>> services_;
  // The manager lives as long as the process; the count is kept for the
  // record, not to free anything.
  std::atomic<int> references_{0};
};

// One service offering one interface T.
template <typename T>
class SingleInterfaceService : public cp::ServiceInterface {
 public:
  SingleInterfaceService(std::shared_ptr<T> implementation, std::shared_ptr<InterfaceUse> use)
      : implementation_(std::move(implementation)), use_(std::move(use)) {}

  std::shared_ptr<cp::InterfaceHolder> getInterface(const std::string& typeName) override {
    if (typeName != T::kLookupName) return nullptr;
    return std::make_shared<Holder>(implementation_, use_);
  }

 private:
  class Holder : public cp::InterfaceHolder {
   public:
    Holder(std::shared_ptr<T> implementation, std::shared_ptr<InterfaceUse> use)
        : implementation_(std::move(implementation)), use_(std::move(use)) {
      if (use_) use_->Acquired();
    }
    ~Holder() override {
      if (use_) use_->Released();
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    // The library casts the answer back to T*: hand out exactly that
    // subobject.
    void* get() override { return static_cast<T*>(implementation_.get()); }

   private:
    std::shared_ptr<T> implementation_;
    std::shared_ptr<InterfaceUse> use_;
  };

  std::shared_ptr<T> implementation_;
  std::shared_ptr<InterfaceUse> use_;
};

template <typename T>
void HostServiceManager::Register(std::shared_ptr<T> service, std::shared_ptr<InterfaceUse> use) {
  Add(T::kLookupName,
      std::make_shared<SingleInterfaceService<T>>(std::move(service), std::move(use)));
}

}  // namespace lumen::cli

#endif  // LUMEN_NLU_HOST_SERVICE_MANAGER_H_
