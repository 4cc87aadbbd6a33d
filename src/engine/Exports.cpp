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

// Runs body. An exception it throws is reported as one line "where: what"
// ("unknown error" for what is no std::exception) and gives false.
template <typename Body>
bool RunReportingFailure(const char* where, Body&& body) {
  try {
    body();
    return true;
  } catch (const std::exception& e) {
    ReportFailure(where, e.what());
  } catch (...) {
    ReportFailure(where, "unknown error");
  }
  return false;
}

}  // namespace

extern "C" {

bool AttachServiceManager(int64_t serviceManager) {
  bool attached = false;
  RunReportingFailure("AttachServiceManager failed",
                      [&] { attached = lumen::ServiceHolder::Instance().Attach(serviceManager); });
  return attached;
}

void InitEngin(const std::string& configPath) {
  int64_t version = 0;
  bool installed = false;
  RunReportingFailure("InitEngin: no engine installed", [&] {
    lumen::NluConfigPtr config = lumen::LoadNluConfig(configPath);
    if (!config) return;
    version = config->version;
    auto engine = lumen::BuildEngineFromConfig(*config);
    engine->StartRuleWarmer();
    lumen::InstallEngine(std::move(engine));
    installed = true;
  });
  if (!installed) return;
  // Outside the guard: a std::system_error from starting the thread reaches
  // the host. A download replaces the stored copy only when it reads as a
  // configuration, judged by the same reader as the next start.
  lumen::StartConfigUpdateThread<&lumen::ReadsAsConfig>(version);
}

void BuildEngin(const NluBuildConfig& record) {
  RunReportingFailure("BuildEngin: no engine installed", [&] {
    lumen::NluConfig config = lumen::ConfigFromBuildRecord(record);
    auto engine = lumen::BuildEngineFromConfig(config);
    lumen::LogLine("sizeof wchar_t:" + std::to_string(sizeof(lumen::WChar)));
    engine->StartRuleWarmer();
    lumen::InstallEngine(std::move(engine));
  });
}

void Process(const std::string& query, NluResult& result) {
  NluResult answer;
  if (!RunReportingFailure("Process failed", [&] { answer = lumen::ProcessQuery(query); })) {
    answer = NluResult();
  }
  // The host's record keeps nothing of what it held before.
  result.version = answer.version;
  result.intent = std::move(answer.intent);
  result.query = std::move(answer.query);
  result.slots = std::move(answer.slots);
}

}  // extern "C"
