// The four functions a host calls. None lets an exception out, except
// InitEngin's std::system_error when the update thread cannot be started:
// a host may rely on that one.
#include <exception>
#include <string>

#include "CorvelLumenNlu.h"
#include "common/Log.h"
#include "config/ConfigJsonReader.h"
#include "config/ConfigLoader.h"
#include "engine/BuildEngine.h"
#include "engine/GlobalEngine.h"
#include "engine/QueryPipeline.h"
#include "services/ConfigUpdate.h"
#include "services/ServiceHolder.h"

namespace {

void ReportFailure(const char* where, const char* what) {
  std::string line = where;
  line += ": ";
  line += what;
  lumen::LogErrorLine(line);
}

}  // namespace

extern "C" {

bool AttachServiceManager(int64_t serviceManager) {
  try {
    return lumen::ServiceHolder::Instance().Attach(serviceManager);
  } catch (const std::exception& e) {
    ReportFailure("AttachServiceManager failed", e.what());
  } catch (...) {
    ReportFailure("AttachServiceManager failed", "unknown error");
  }
  return false;
}

void InitEngin(const std::string& configPath) {
  int64_t version = 0;
  try {
    lumen::NluConfigPtr config = lumen::LoadNluConfig(configPath);
    if (!config) return;
    version = config->version;
    auto engine = lumen::BuildEngineFromConfig(*config);
    lumen::InstallEngine(std::move(engine));
  } catch (const std::exception& e) {
    ReportFailure("InitEngin: no engine installed", e.what());
    return;
  } catch (...) {
    ReportFailure("InitEngin: no engine installed", "unknown error");
    return;
  }
  // A download replaces the stored copy only when it reads as a
  // configuration, judged by the same reader as the next start.
  lumen::StartConfigUpdateThread<&lumen::ReadsAsConfig>(version);
}

void BuildEngin(const NluBuildConfig& record) {
  try {
    lumen::NluConfig config = lumen::ConfigFromBuildRecord(record);
    auto engine = lumen::BuildEngineFromConfig(config);
    lumen::LogLine("sizeof wchar_t:" + std::to_string(sizeof(lumen::WChar)));
    lumen::InstallEngine(std::move(engine));
  } catch (const std::exception& e) {
    ReportFailure("BuildEngin: no engine installed", e.what());
  } catch (...) {
    ReportFailure("BuildEngin: no engine installed", "unknown error");
  }
}

void Process(const std::string& query, NluResult& result) {
  NluResult answer;
  try {
    answer = lumen::ProcessQuery(query);
  } catch (const std::exception& e) {
    ReportFailure("Process failed", e.what());
    answer = NluResult();
  } catch (...) {
    ReportFailure("Process failed", "unknown error");
    answer = NluResult();
  }
  // The host's record keeps nothing of what it held before.
  result.version = answer.version;
  result.intent = std::move(answer.intent);
  result.query = std::move(answer.query);
  result.slots = std::move(answer.slots);
}

}  // extern "C"
