// The tool's real services, assembled behind one service manager: the
// key/value storage on SQLite, the gray service from a file (empty without
// one) and the HTTP service on libcurl.
//
// A state database that cannot be used (damaged, locked past the wait, a
// directory, a dangling link, a full disk, ...) leaves the manager without
// a storage service: the library then sees a host without storage, reads
// no stored copy and starts from its local file, exactly as it does on any
// such host. A storage service whose get answered "nothing" would hide the
// fault from the library's own log and make it try to store downloads into
// nothing.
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
  LockWait stateLockWait{std::chrono::seconds(5)};
  // Downloads end by themselves by then (see CurlHttpService::SetDeadline).
  std::chrono::steady_clock::time_point downloadDeadline =
      std::chrono::steady_clock::time_point::max();
};

class HostServices {
 public:
  // Loads the gray file (throws ToolError when it cannot be read or is
  // not one) and opens the state database; one that cannot be used is no
  // failure here (see above), storageProblem() says why.
  static HostServices& Create(const ServiceOptions& options);

  HostServiceManager& manager() { return *manager_; }
  // The state database; null when it cannot be used.
  SqliteKvStorage* storage() { return storage_.get(); }
  // "state database PATH cannot be used: why" when storage() is null.
  const std::string& storageProblem() const { return storageProblem_; }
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
  std::string storageProblem_;
  std::shared_ptr<GrayFile> gray_;
  std::shared_ptr<CurlHttpService> http_;
  std::shared_ptr<InterfaceUse> grayUse_;
};

// The host services of a subcommand that answers (parse, serve): none with
// noServices; otherwise the state database and gray file named (empty: the
// defaults), waiting at most 2 s in all for another process's lock on the
// database (an update storing a download holds it while it writes; a lock
// held longer is not going away soon, and answering matters more than the
// stored copy). A database that cannot be used is said in one line and
// the start goes on without a stored copy, from configPath.
HostServices* AnsweringServices(bool noServices, const std::string& state, const std::string& gray,
                                const std::string& configPath);

}  // namespace lumen::cli

#endif  // LUMEN_NLU_HOST_HOST_SERVICES_H_
