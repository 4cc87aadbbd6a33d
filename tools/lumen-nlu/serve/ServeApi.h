// The endpoints of lumen-nlu serve over one installed engine, which a
// reload swaps: each request takes its own reference to the engine of the
// moment, so a swap never disturbs a request already running.
#ifndef LUMEN_NLU_SERVE_SERVE_API_H_
#define LUMEN_NLU_SERVE_SERVE_API_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "host/InstalledEngine.h"
#include "serve/HttpServer.h"
#include "serve/Metrics.h"
#include "serve/Routes.h"

namespace lumen::cli {

class ServeApi {
 public:
  // token: the bearer token every API endpoint asks for; empty for none.
  ServeApi(std::shared_ptr<const InstalledEngine> engine, int64_t version, std::string token);

  // Any request; never throws for what a client sent.
  HttpResponse Handle(const HttpRequest& request);

  // Counts the request and writes its access line.
  void Finished(const RequestRecord& record);

  void SetEngine(std::shared_ptr<const InstalledEngine> engine, int64_t version);
  std::shared_ptr<const InstalledEngine> engine() const;
  // The version of the engine answering now.
  int64_t version() const;

  // The paths this server answers (serve/Routes.h).
  static const std::vector<Route>& Routes();

  // Where /metrics reads the requests in flight.
  void SetInFlight(std::function<int64_t()> inFlight) { inFlight_ = std::move(inFlight); }

 private:
  // The handlers of the routes.
  HttpResponse Parse(const HttpRequest& request);
  HttpResponse Explain(const HttpRequest& request);
  HttpResponse Health(const HttpRequest& request);
  HttpResponse Ready(const HttpRequest& request);
  HttpResponse MetricsText(const HttpRequest& request);
  HttpResponse Page(const HttpRequest& request);
  // The answer line of one query as parse prints it (no line end).
  std::string AnswerJson(const InstalledEngine& engine, const std::string& query);

  mutable std::mutex engineMutex_;
  std::shared_ptr<const InstalledEngine> engine_;
  int64_t version_ = 0;
  std::string token_;
  Metrics metrics_;
  std::function<int64_t()> inFlight_;
};

}  // namespace lumen::cli

#endif  // LUMEN_NLU_SERVE_SERVE_API_H_
