// The tool's real services, assembled behind one service manager: the
// key/value storage on SQLite, the gray service from a file (empty without
// one) and the HTTP service on libcurl.
//
// Created once and never destroyed: the library keeps the manager, and its
// update thread and download callbacks may use the services until the
// process ends.
#ifndef LUMEN_NLU_HOST_HOST_SERVICES_H_
#define LUMEN_NLU_HOST_HOST_SERVICES_H_

#include <chrono>
#include <memory>
#include <string>

#include "host/CurlHttpService.h"
#include "host/GrayFile.h"
#include "host/ServiceManager.h"
#include "host/SqliteKvStorage.h"

namespace lumen::cli {

struct ServiceOptions {
  std::string statePath;  // empty: DefaultStatePath()
  std::string grayPath;   // empty: a gray service without entries
};

class HostServices {
 public:
  // Opens the state database and loads the gray file. Throws ToolError.
  static HostServices& Create(const ServiceOptions& options);

  HostServiceManager& manager() { return *manager_; }
  SqliteKvStorage& storage() { return *storage_; }
  GrayFile& gray() { return *gray_; }
  CurlHttpService& http() { return *http_; }

  // Waits (until deadline) for the library's update run to end: it holds
  // the gray interface from its lookup to its last message.
  bool WaitForUpdateRun(std::chrono::steady_clock::time_point deadline) const {
    return grayUse_->WaitUntilIdle(deadline);
  }

  // Ends the tool's use of the services before the process exits: gives
  // the update run until deadline to finish, then cancels downloads still
  // running and waits for their threads.
  void Shutdown(std::chrono::steady_clock::time_point deadline);

 private:
  HostServices() = default;

  std::shared_ptr<HostServiceManager> manager_;
  std::shared_ptr<SqliteKvStorage> storage_;
  std::shared_ptr<GrayFile> gray_;
  std::shared_ptr<CurlHttpService> http_;
  std::shared_ptr<InterfaceUse> grayUse_;
};

}  // namespace lumen::cli

#endif  // LUMEN_NLU_HOST_HOST_SERVICES_H_
