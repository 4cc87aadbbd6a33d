/*
 * Builds the services the library looks up, registers them with one manager and later winds them
 * down. Create lets a bad gray file throw, but turns a storage failure into a kept message and a
 * null storage. AnsweringServices builds on it and reports that message.
 */
#include "host/HostServices.h"

#include <exception>

#include "host/StatePath.h"
#include "output/StandardStreams.h"

namespace lumen::cli {

HostServices& HostServices::Create(const ServiceOptions& options) {
  std::unique_ptr<HostServices> services(new HostServices());
  // The gray file first: it is the user's input, and a bad one is a usage
  // error before anything touches the state.
  services->gray_ =
      options.grayPath.empty() ? std::make_shared<GrayFile>() : GrayFile::Load(options.grayPath);
  // Declared outside the try so the catch can tell the cases apart: still empty means
  // DefaultStatePath failed, otherwise opening that path did.
  std::string path = options.statePath;
  try {
    if (path.empty()) path = DefaultStatePath();
    services->storage_ = SqliteKvStorage::Open(path, options.stateLockWait);
  } catch (const std::exception& e) {
    services->storageProblem_ = path.empty()
                                    ? std::string("no state database: ") + e.what()
                                    : "state database " + path + " cannot be used: " + e.what();
  }
  services->http_ = std::make_shared<CurlHttpService>();
  services->http_->SetDeadline(options.downloadDeadline);
  services->grayUse_ = std::make_shared<InterfaceUse>();
  services->manager_ = std::make_shared<HostServiceManager>();

  if (services->storage_) {
    services->manager_->Register<cp::StorageServiceInterface>(
        std::make_shared<SqliteStorageService>(services->storage_));
  }
  services->manager_->Register<cp::GrayServiceInterface>(services->gray_, services->grayUse_);
  services->manager_->Register<cp::HttpServiceInterface>(services->http_);
  // Never deleted; see the header.
  return *services.release();
}

// The wait ends early only once a gray interface was handed out and none is alive; if none ever
// was, it lasts until deadline. Downloads are cancelled afterwards whatever it returned.
void HostServices::Shutdown(std::chrono::steady_clock::time_point deadline) {
  (void)WaitForUpdateRun(deadline);
  http_->Shutdown();
}

HostServices* AnsweringServices(bool noServices, const std::string& state, const std::string& gray,
                                const std::string& configPath) {
  if (noServices) return nullptr;
  HostServices& services =
      HostServices::Create(ServiceOptions{state, gray, LockWait(std::chrono::seconds(2))});
  if (services.storage() == nullptr) {
    Message(services.storageProblem() +
            "; going on without a stored copy (the engine starts from " + configPath + ")");
  }
  return &services;
}

}  // namespace lumen::cli
