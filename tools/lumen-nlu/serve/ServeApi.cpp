#include "serve/ServeApi.h"

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <cctype>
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

constexpr std::string_view kBearer = "Bearer ";
// A trace at least this large is followed by giving memory back.
constexpr size_t kTrimAfterBytes = 256 * 1024;

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The media type of a Content-Type (parameters and spaces dropped), lower
// case.
std::string MediaType(std::string_view contentType) {
  std::string_view type = contentType.substr(0, contentType.find(';'));
  while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.remove_prefix(1);
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
  return Lower(type);
}

// The types a page of another site may POST without a preflight: a body
// of them is refused, so that such a page cannot reach the server.
bool IsCrossSiteFormType(std::string_view contentType) {
  const std::string type = MediaType(contentType);
  return type == "text/plain" || type == "application/x-www-form-urlencoded" ||
         type == "multipart/form-data";
}

// The name of a Host header, its port dropped, in lower case:
// "[::1]:8080" is "[::1]", "LocalHost:80" is "localhost".
std::string HostName(std::string_view host) {
  if (!host.empty() && host.front() == '[') {
    return Lower(host.substr(
        0, host.find(']') == std::string_view::npos ? host.size() : host.find(']') + 1));
  }
  const size_t colon = host.find(':');
  return Lower(host.substr(0, colon));
}

// localhost, an IPv4 address of 127.0.0.0/8 or [::1].
bool IsLoopbackName(const std::string& name) {
  if (name == "localhost") return true;
  in_addr v4{};
  if (::inet_pton(AF_INET, name.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  if (name.size() > 2 && name.front() == '[' && name.back() == ']') {
    in6_addr v6{};
    const std::string inner = name.substr(1, name.size() - 2);
    return ::inet_pton(AF_INET6, inner.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
  }
  return false;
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

// A string member as bytes (escapes decoded); a message when it is not a
// string, not UTF-8 once decoded (a lone surrogate escape) or holds NUL
// (which the engine would take as the query's end).
std::string StringOf(const rapidjson::Value& value, const char* what, std::string& out) {
  if (!value.IsString()) return std::string(what) + " is not a string";
  out.assign(value.GetString(), value.GetStringLength());
  if (!IsStrictUtf8(out)) return std::string(what) + " is not UTF-8";
  if (out.find('\0') != std::string::npos) return std::string(what) + " holds a NUL character";
  return "";
}

}  // namespace

ServeApi::ServeApi(std::shared_ptr<const InstalledEngine> engine, int64_t version,
                   ServePolicy policy)
    : engine_(std::move(engine)), version_(version), policy_(std::move(policy)) {
  if (policy_.intentMetrics) metrics_.EnableIntentMetrics();
}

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
       &ServePolicy::maxBody,
       "GET /v1/parse?q=QUERY, POST /v1/parse {\"query\": ...} or {\"queries\": [...]}"},
      {"/v1/explain", kMethodPost, true, &ServeApi::Explain, "/v1/explain",
       &ServePolicy::maxExplainBody, "POST /v1/explain {\"query\": ...}"},
      {"/healthz", kMethodsRead, false, &ServeApi::Health, "/healthz", &ServePolicy::maxBody,
       "GET /healthz"},
      {"/readyz", kMethodsRead, false, &ServeApi::Ready, "/readyz", &ServePolicy::maxBody,
       "GET /readyz"},
      {"/metrics", kMethodsRead, true, &ServeApi::MetricsText, "/metrics", &ServePolicy::maxBody,
       "GET /metrics"},
      {"/", kMethodsRead, false, &ServeApi::Page, "/", &ServePolicy::maxBody,
       "GET / (the playground)"},
  };
  return routes;
}

size_t ServeApi::BodyLimitOf(std::string_view path) const {
  const Route* route = FindRoute(Routes(), path);
  return policy_.*(route != nullptr ? route->bodyLimit : &ServePolicy::maxBody);
}

HttpResponse ServeApi::Handle(const HttpRequest& request) {
  HttpResponse response;
  const Route* route = FindRoute(Routes(), request.path);
  if (std::optional<HttpResponse> refused = HostRefusal(request)) {
    response = std::move(*refused);
  } else if (route == nullptr) {
    response = Refuse(404, "no such path (the paths: " + PathList(Routes()) + ")");
  } else if (std::optional<HttpResponse> refusal = Refusal(*route, request)) {
    response = std::move(*refusal);
  } else {
    response = (this->*route->handler)(request);
  }
  AddCorsHeaders(request, response);
  return response;
}

std::optional<HttpResponse> ServeApi::HostRefusal(const HttpRequest& request) const {
  if (!policy_.checkHost) return std::nullopt;
  if (!request.host) return Refuse(400, "the request has no Host header");
  const std::string name = HostName(*request.host);
  if (policy_.loopbackHosts && IsLoopbackName(name)) return std::nullopt;
  for (const std::string& allowed : policy_.allowHosts) {
    if (name == allowed) return std::nullopt;
  }
  return Refuse(421, "this server does not answer for the Host " + *request.host +
                         " (a loopback name or one given with --allow-host)");
}

std::optional<HttpResponse> ServeApi::Refusal(const Route& route,
                                              const HttpRequest& request) const {
  if (request.method == "OPTIONS" && !policy_.corsOrigin.empty() &&
      request.origin == policy_.corsOrigin && !request.corsMethod.empty()) {
    // A preflight of the allowed origin: what it may send.
    HttpResponse preflight;
    preflight.status = 204;
    preflight.contentType.clear();
    preflight.headers.emplace_back("Access-Control-Allow-Methods", MethodList(route.methods));
    preflight.headers.emplace_back("Access-Control-Allow-Headers", "Authorization, Content-Type");
    preflight.headers.emplace_back("Access-Control-Max-Age", "600");
    return preflight;
  }
  if (route.needsToken && !policy_.token.empty()) {
    const std::string_view given = request.authorization;
    const bool bearer = given.size() >= kBearer.size() &&
                        EqualsIgnoringCase(given.substr(0, kBearer.size()), kBearer);
    if (!bearer || !ConstantTimeEquals(given.substr(kBearer.size()), policy_.token)) {
      HttpResponse response = Refuse(401, "this path needs the header Authorization: Bearer TOKEN");
      response.headers.emplace_back("WWW-Authenticate", "Bearer");
      return response;
    }
  }
  if ((route.methods & MethodBit(request.method)) == 0) {
    const std::string allowed = MethodList(route.methods);
    HttpResponse response = Refuse(405, "this path answers " + allowed);
    response.headers.emplace_back("Allow", allowed);
    return response;
  }
  if (request.method == "POST" && IsCrossSiteFormType(request.contentType)) {
    return Refuse(415, "a body of type " + MediaType(request.contentType) +
                           " is not taken; send Content-Type: application/json");
  }
  return std::nullopt;
}

void ServeApi::AddCorsHeaders(const HttpRequest& request, HttpResponse& response) const {
  if (policy_.corsOrigin.empty() || request.origin != policy_.corsOrigin) return;
  response.headers.emplace_back("Access-Control-Allow-Origin", policy_.corsOrigin);
  response.headers.emplace_back("Vary", "Origin");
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
  page.body = PlaygroundPageFor(policy_.configFile);
  // The page is whole in itself: it may talk to this server and nothing
  // else, and it may not be framed.
  page.headers.emplace_back("Content-Security-Policy",
                            "default-src 'none'; script-src 'unsafe-inline'; style-src "
                            "'unsafe-inline'; connect-src 'self'; frame-ancestors 'none'");
  page.headers.emplace_back("X-Frame-Options", "DENY");
  return page;
}

std::string ServeApi::AnswerJson(const InstalledEngine& engine, const std::string& query,
                                 const lumen::nlu::Context* context, size_t alternatives) {
  const EngineAnswer a = alternatives > 0 ? engine.AskAlternatives(query, context, alternatives)
                                          : engine.Ask(query, context);
  if (a.errorCode != 0) {
    metrics_.CountEngineFailure(a.errorCode);
    return FailedResultJson(a.errorCode, query);
  }
  metrics_.CountAnswer(a.result.intent);
  if (alternatives > 0 && !a.result.intent.empty()) {
    JsonWriter writer;
    WriteScoredResultJson(writer, ScoredResult{a.result, a.canonical, a.response, a.score, a.edits},
                          a.alternatives);
    return writer.text();
  }
  return ResultJson(a.result, a.canonical, a.response, a.edits);
}

namespace {

// The context.NAME=VALUE parameters of a query string, decoded as a form
// is; nothing when none is given. problem is set for one that is not UTF-8.
std::optional<lumen::nlu::Context> FormContext(std::string_view queryString, std::string& problem) {
  std::optional<lumen::nlu::Context> context;
  constexpr std::string_view kPrefix = "context.";
  size_t at = 0;
  while (at <= queryString.size()) {
    size_t end = queryString.find('&', at);
    if (end == std::string_view::npos) end = queryString.size();
    const std::string_view pair = queryString.substr(at, end - at);
    at = end + 1;
    if (pair.substr(0, kPrefix.size()) != kPrefix) continue;
    const std::string_view rawName = pair.substr(0, pair.find('='));
    // The name decoded as its value would be.
    const std::optional<std::string> name =
        FormValue("n=" + std::string(rawName.substr(kPrefix.size())), "n");
    const std::optional<std::string> value = FormValue(queryString, rawName);
    if (!name || !value || name->empty()) continue;
    if (!IsStrictUtf8(*name) || !IsStrictUtf8(*value)) {
      problem = "a context parameter is not UTF-8";
      return std::nullopt;
    }
    if (!context) context.emplace();
    context->emplace(*name, *value);
  }
  return context;
}

// The body's "context": an object of strings; nothing when it has none.
std::optional<lumen::nlu::Context> BodyContext(const rapidjson::Document& document,
                                               std::string& problem) {
  const auto member = document.FindMember("context");
  if (member == document.MemberEnd()) return std::nullopt;
  if (!member->value.IsObject()) {
    problem = "\"context\" is not an object of strings";
    return std::nullopt;
  }
  lumen::nlu::Context context;
  for (const auto& entry : member->value.GetObject()) {
    std::string value;
    const std::string what =
        "\"context\"." + std::string(entry.name.GetString(), entry.name.GetStringLength());
    if (std::string p = StringOf(entry.value, what.c_str(), value); !p.empty()) {
      problem = p;
      return std::nullopt;
    }
    const std::string name(entry.name.GetString(), entry.name.GetStringLength());
    if (!IsStrictUtf8(name)) {
      problem = "a name in \"context\" is not UTF-8";
      return std::nullopt;
    }
    context[name] = std::move(value);
  }
  return context;
}

}  // namespace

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
    if (query->find('\0') != std::string::npos) return Refuse(400, "q holds a NUL byte");
    std::string problem;
    const std::optional<lumen::nlu::Context> context = FormContext(request.queryString, problem);
    if (!problem.empty()) return Refuse(400, problem);
    return Json(200, AnswerJson(*engine, *query, context ? &*context : nullptr) + "\n");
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
  std::string problem;
  const std::optional<lumen::nlu::Context> context = BodyContext(document, problem);
  if (!problem.empty()) return Refuse(400, problem);
  const lumen::nlu::Context* asked = context ? &*context : nullptr;
  size_t alternatives = 0;
  if (const auto given = document.FindMember("alternatives"); given != document.MemberEnd()) {
    if (!given->value.IsInt() || given->value.GetInt() < 1 || given->value.GetInt() > 16) {
      return Refuse(400, "\"alternatives\" is not an integer from 1 to 16");
    }
    alternatives = static_cast<size_t>(given->value.GetInt());
  }
  if (hasQuery) {
    std::string text;
    if (std::string why = StringOf(query->value, "\"query\"", text); !why.empty()) {
      return Refuse(400, why);
    }
    return Json(200, AnswerJson(*engine, text, asked, alternatives) + "\n");
  }
  if (!queries->value.IsArray()) return Refuse(400, "\"queries\" is not an array");
  std::vector<std::string> texts;
  texts.reserve(queries->value.Size());
  for (rapidjson::SizeType i = 0; i < queries->value.Size(); ++i) {
    std::string text;
    const std::string what = "\"queries\"[" + std::to_string(i) + "]";
    if (std::string why = StringOf(queries->value[i], what.c_str(), text); !why.empty()) {
      return Refuse(400, why);
    }
    texts.push_back(std::move(text));
  }
  std::string body = "{\"answers\":[";
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i != 0) body += ',';
    body += AnswerJson(*engine, texts[i], asked, alternatives);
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
  std::string problem;
  const std::optional<lumen::nlu::Context> context = BodyContext(document, problem);
  if (!problem.empty()) return Refuse(400, problem);
  // At most maxExplains traces are built at once: a trace may be many
  // times its query's size.
  if (explainsRunning_.fetch_add(1, std::memory_order_acq_rel) >= policy_.maxExplains) {
    explainsRunning_.fetch_sub(1, std::memory_order_acq_rel);
    HttpResponse busy =
        Refuse(503, "the server is building " + std::to_string(policy_.maxExplains) +
                        " traces already (--max-explains); try again");
    busy.headers.emplace_back("Retry-After", "1");
    return busy;
  }
  std::string trace;
  try {
    trace = context ? engine->engine().Explain(text, *context) : engine->engine().Explain(text);
  } catch (...) {
    explainsRunning_.fetch_sub(1, std::memory_order_acq_rel);
    throw;
  }
  explainsRunning_.fetch_sub(1, std::memory_order_acq_rel);
  const size_t built = trace.size();
  HttpResponse response;
  if (built + 1 > policy_.maxExplainBytes) {
    std::string().swap(trace);
    response = Refuse(413, "the trace is larger than " + std::to_string(policy_.maxExplainBytes) +
                               " bytes (--max-explain-bytes)");
  } else {
    response = Json(200, std::move(trace) + "\n");
  }
  // A large trace's memory goes back to the system rather than staying
  // with the allocator's arenas.
  if (built > kTrimAfterBytes) ::malloc_trim(0);
  return response;
}

void ServeApi::Finished(const RequestRecord& record) {
  if (record.status != 0) {
    const Route* route = FindRoute(Routes(), record.path);
    metrics_.CountRequest(route != nullptr ? route->metricsLabel : Metrics::kOtherEndpoint,
                          record.status, record.micros);
  }
  // The request line in quotes, what the client sent escaped within it.
  Message("access \"" + (record.method.empty() ? std::string("-") : EscapeForLog(record.method)) +
          " " + (record.path.empty() ? std::string("-") : EscapeForLog(record.path)) + "\" " +
          std::to_string(record.status) + " " + std::to_string(record.micros) + "us");
}

}  // namespace lumen::cli
