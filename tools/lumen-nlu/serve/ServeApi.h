// The endpoints of lumen-nlu serve over one installed engine, which a
// reload swaps: each request takes its own reference to the engine of the
// moment, so a swap never disturbs a request already running.
#ifndef LUMEN_NLU_SERVE_SERVE_API_H_
#define LUMEN_NLU_SERVE_SERVE_API_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/InstalledEngine.h"
#include "serve/HttpServer.h"
#include "serve/Metrics.h"
#include "serve/Routes.h"

namespace lumen::cli {

// What a request must be to be answered, and the bounds of the answers.
struct ServePolicy {
  // The bearer token the routes that need one ask for; empty for none.
  std::string token;
  // Whether the Host header is checked, and whether loopback names and
  // addresses pass (serve listens on loopback); allowHosts (lower case,
  // without a port) pass too.
  bool checkHost = true;
  bool loopbackHosts = true;
  std::vector<std::string> allowHosts;
  // The one origin a cross-site page may call from; empty for none.
  std::string corsOrigin;
  size_t maxBody = 1024 * 1024;
  size_t maxExplainBody = 64 * 1024;
  size_t maxExplainBytes = 1024 * 1024;
  unsigned maxExplains = 1;
  // The --config file the playground names.
  std::string configFile;
  // --intent-metrics: /metrics counts the answers by intent.
  bool intentMetrics = false;
};

class ServeApi {
 public:
  ServeApi(std::shared_ptr<const InstalledEngine> engine, int64_t version, ServePolicy policy);

  // Any request; never throws for what a client sent.
  HttpResponse Handle(const HttpRequest& request);

  // The largest body path takes (the route's limit).
  size_t BodyLimitOf(std::string_view path) const;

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
  // context: the query's context for the templates (null: none);
  // alternatives: as parse --alternatives N (0: not asked).
  std::string AnswerJson(const InstalledEngine& engine, const std::string& query,
                         const lumen::nlu::Context* context = nullptr, size_t alternatives = 0);

  mutable std::mutex engineMutex_;
  std::shared_ptr<const InstalledEngine> engine_;
  int64_t version_ = 0;
  // Why request is not answered: a response to send instead of the
  // route's, for its Host, its CORS preflight, its token, its method or
  // its body's type.
  std::optional<HttpResponse> HostRefusal(const HttpRequest& request) const;
  std::optional<HttpResponse> Refusal(const Route& route, const HttpRequest& request) const;
  // The CORS headers of an answer to request (none unless its Origin is
  // the one allowed).
  void AddCorsHeaders(const HttpRequest& request, HttpResponse& response) const;

  ServePolicy policy_;
  std::atomic<unsigned> explainsRunning_{0};
  Metrics metrics_;
  std::function<int64_t()> inFlight_;
};

}  // namespace lumen::cli

#endif  // LUMEN_NLU_SERVE_SERVE_API_H_
