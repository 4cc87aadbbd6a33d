#include "host/HostServices.h"

#include "host/StatePath.h"

namespace lumen::cli {

HostServices& HostServices::Create(const ServiceOptions& options) {
  // Never deleted; see the header.
  auto* services = new HostServices();
  services->storage_ = SqliteKvStorage::Open(
      options.statePath.empty() ? DefaultStatePath() : options.statePath);
  services->gray_ =
      options.grayPath.empty() ? std::make_shared<GrayFile>() : GrayFile::Load(options.grayPath);
  services->http_ = std::make_shared<CurlHttpService>();
  services->grayUse_ = std::make_shared<InterfaceUse>();
  services->manager_ = std::make_shared<HostServiceManager>();

  services->manager_->Register<cp::StorageServiceInterface>(
      std::make_shared<SqliteStorageService>(services->storage_));
  services->manager_->Register<cp::GrayServiceInterface>(services->gray_, services->grayUse_);
  services->manager_->Register<cp::HttpServiceInterface>(services->http_);
  return *services;
}

void HostServices::Shutdown(std::chrono::steady_clock::time_point deadline) {
  (void)WaitForUpdateRun(deadline);
  http_->Shutdown();
}

}  // namespace lumen::cli
