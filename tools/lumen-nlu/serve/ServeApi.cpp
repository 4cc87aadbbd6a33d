#include "serve/ServeApi.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <string_view>
#include <vector>

#include "output/ResultFormat.h"
#include "output/StandardStreams.h"
#include "serve/HttpText.h"
#include "serve/Playground.h"
#include "serve/Routes.h"

namespace lumen::cli {

namespace {

HttpResponse Json(int status, std::string body) {
  HttpResponse response;
  response.status = status;
  response.body = std::move(body);
  return response;
}

HttpResponse Refuse(int status, std::string_view message) {
  return Json(status, StatusBody(status, message));
}

bool IsRead(const std::string& method) { return method == "GET" || method == "HEAD"; }

// The JSON body as a document; a message (for a 400) when it is not one.
std::string ReadBody(const std::string& body, rapidjson::Document& document) {
  if (!IsStrictUtf8(body)) return "the body is not UTF-8";
  document.Parse(body.data(), body.size());
  if (document.HasParseError()) {
    return std::string("the body is not JSON: ") +
           rapidjson::GetParseError_En(document.GetParseError()) + " at byte " +
           std::to_string(document.GetErrorOffset());
  }
  if (!document.IsObject()) return "the body is not a JSON object";
  return "";
}

// A string member as bytes (escapes decoded, "\u0000" kept); a message
// when it is not a string or not UTF-8 once decoded (a lone surrogate
// escape).
std::string StringOf(const rapidjson::Value& value, const char* what, std::string& out) {
  if (!value.IsString()) return std::string(what) + " is not a string";
  out.assign(value.GetString(), value.GetStringLength());
  if (!IsStrictUtf8(out)) return std::string(what) + " is not UTF-8";
  return "";
}

}  // namespace

ServeApi::ServeApi(std::shared_ptr<const InstalledEngine> engine, int64_t version,
                   std::string token)
    : engine_(std::move(engine)), version_(version), token_(std::move(token)) {}

void ServeApi::SetEngine(std::shared_ptr<const InstalledEngine> engine, int64_t version) {
  const std::lock_guard<std::mutex> lock(engineMutex_);
  engine_ = std::move(engine);
  version_ = version;
}

std::shared_ptr<const InstalledEngine> ServeApi::engine() const {
  const std::lock_guard<std::mutex> lock(engineMutex_);
  return engine_;
}

int64_t ServeApi::version() const {
  const std::lock_guard<std::mutex> lock(engineMutex_);
  return version_;
}

const std::vector<Route>& ServeApi::Routes() {
  static const std::vector<Route> routes = {
      {"/v1/parse", kMethodsRead | kMethodPost, true, &ServeApi::Parse, "/v1/parse",
       "GET /v1/parse?q=QUERY, POST /v1/parse {\"query\": ...} or {\"queries\": [...]}"},
      {"/v1/explain", kMethodPost, true, &ServeApi::Explain, "/v1/explain",
       "POST /v1/explain {\"query\": ...}"},
      {"/healthz", kMethodsRead, false, &ServeApi::Health, "/healthz", "GET /healthz"},
      {"/readyz", kMethodsRead, false, &ServeApi::Ready, "/readyz", "GET /readyz"},
      {"/metrics", kMethodsRead, true, &ServeApi::MetricsText, "/metrics", "GET /metrics"},
      {"/", kMethodsRead, false, &ServeApi::Page, "/", "GET / (the playground)"},
  };
  return routes;
}

HttpResponse ServeApi::Handle(const HttpRequest& request) {
  const Route* route = FindRoute(Routes(), request.path);
  if (route == nullptr) {
    return Refuse(404, "no such path (the paths: " + PathList(Routes()) + ")");
  }
  if (route->needsToken && !token_.empty()) {
    constexpr std::string_view kBearer = "Bearer ";
    const std::string_view given = request.authorization;
    const bool bearer = given.substr(0, kBearer.size()) == kBearer;
    if (!bearer || !ConstantTimeEquals(given.substr(kBearer.size()), token_)) {
      HttpResponse response = Refuse(401, "this path needs the header Authorization: Bearer TOKEN");
      response.headers.emplace_back("WWW-Authenticate", "Bearer");
      return response;
    }
  }
  if ((route->methods & MethodBit(request.method)) == 0) {
    const std::string allowed = MethodList(route->methods);
    HttpResponse response = Refuse(405, "this path answers " + allowed);
    response.headers.emplace_back("Allow", allowed);
    return response;
  }
  return (this->*route->handler)(request);
}

HttpResponse ServeApi::Health(const HttpRequest&) { return Json(200, "{\"status\":\"up\"}\n"); }

HttpResponse ServeApi::Ready(const HttpRequest&) {
  if (!engine()) return Refuse(503, "no engine installed");
  return Json(200, "{\"status\":\"ready\",\"version\":" + std::to_string(version()) + "}\n");
}

HttpResponse ServeApi::MetricsText(const HttpRequest&) {
  HttpResponse response;
  response.contentType = "text/plain; version=0.0.4; charset=utf-8";
  response.body = metrics_.Text(version(), inFlight_ ? inFlight_() : 0);
  return response;
}

HttpResponse ServeApi::Page(const HttpRequest&) {
  HttpResponse page;
  page.contentType = "text/html; charset=utf-8";
  page.body = std::string(PlaygroundPage());
  // The page is whole in itself: it may talk to this server and nothing
  // else, and it may not be framed.
  page.headers.emplace_back("Content-Security-Policy",
                            "default-src 'none'; script-src 'unsafe-inline'; style-src "
                            "'unsafe-inline'; connect-src 'self'; frame-ancestors 'none'");
  page.headers.emplace_back("X-Frame-Options", "DENY");
  return page;
}

std::string ServeApi::AnswerJson(const InstalledEngine& engine, const std::string& query) {
  const EngineAnswer a = engine.Ask(query);
  if (a.errorCode != 0) {
    metrics_.CountEngineFailure();
    return FailedResultJson(a.errorCode, query);
  }
  return ResultJson(a.result, a.canonical);
}

HttpResponse ServeApi::Parse(const HttpRequest& request) {
  const std::shared_ptr<const InstalledEngine> engine = this->engine();
  if (!engine) return Refuse(503, "no engine installed");
  if (IsRead(request.method)) {
    if (!FormIsWellFormed(request.queryString)) {
      return Refuse(400, "the query string has a malformed %-escape");
    }
    const std::optional<std::string> query = FormValue(request.queryString, "q");
    if (!query) return Refuse(400, "the query string has no q (GET /v1/parse?q=QUERY)");
    if (!IsStrictUtf8(*query)) return Refuse(400, "q is not UTF-8");
    return Json(200, AnswerJson(*engine, *query) + "\n");
  }
  rapidjson::Document document;
  if (std::string problem = ReadBody(request.body, document); !problem.empty()) {
    return Refuse(400, problem);
  }
  const auto query = document.FindMember("query");
  const auto queries = document.FindMember("queries");
  const bool hasQuery = query != document.MemberEnd();
  const bool hasQueries = queries != document.MemberEnd();
  if (hasQuery == hasQueries) {
    return Refuse(400,
                  "the body needs one of \"query\" (a string) and \"queries\" (an array of "
                  "strings)");
  }
  if (hasQuery) {
    std::string text;
    if (std::string problem = StringOf(query->value, "\"query\"", text); !problem.empty()) {
      return Refuse(400, problem);
    }
    return Json(200, AnswerJson(*engine, text) + "\n");
  }
  if (!queries->value.IsArray()) return Refuse(400, "\"queries\" is not an array");
  std::vector<std::string> texts;
  texts.reserve(queries->value.Size());
  for (rapidjson::SizeType i = 0; i < queries->value.Size(); ++i) {
    std::string text;
    const std::string what = "\"queries\"[" + std::to_string(i) + "]";
    if (std::string problem = StringOf(queries->value[i], what.c_str(), text); !problem.empty()) {
      return Refuse(400, problem);
    }
    texts.push_back(std::move(text));
  }
  std::string body = "{\"answers\":[";
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i != 0) body += ',';
    body += AnswerJson(*engine, texts[i]);
  }
  body += "]}\n";
  return Json(200, std::move(body));
}

HttpResponse ServeApi::Explain(const HttpRequest& request) {
  const std::shared_ptr<const InstalledEngine> engine = this->engine();
  if (!engine) return Refuse(503, "no engine installed");
  if (!engine->knowsErrorCodes()) {
    return Refuse(501, "the library holds an engine of its own, without the trace");
  }
  rapidjson::Document document;
  if (std::string problem = ReadBody(request.body, document); !problem.empty()) {
    return Refuse(400, problem);
  }
  const auto query = document.FindMember("query");
  if (query == document.MemberEnd()) return Refuse(400, "the body has no \"query\"");
  std::string text;
  if (std::string problem = StringOf(query->value, "\"query\"", text); !problem.empty()) {
    return Refuse(400, problem);
  }
  return Json(200, engine->engine().Explain(text) + "\n");
}

void ServeApi::Finished(const RequestRecord& record) {
  if (record.status != 0) {
    const Route* route = FindRoute(Routes(), record.path);
    metrics_.CountRequest(route != nullptr ? route->metricsLabel : Metrics::kOtherEndpoint,
                          record.status, record.micros);
  }
  Message("access " + (record.method.empty() ? std::string("-") : record.method) + " " +
          (record.path.empty() ? std::string("-") : record.path) + " " +
          std::to_string(record.status) + " " + std::to_string(record.micros) + "us");
}

}  // namespace lumen::cli
