// The paths serve answers, in one table: each route's path, the methods it
// takes, whether it asks for the bearer token, its handler, the label
// /metrics counts it under and its line in --help. The 404 message, the
// Allow header of a 405, the token's exemptions, the metrics' labels and
// the help footer are all read from the table, so that a new endpoint is
// one new row (and its handler).
#ifndef LUMEN_NLU_SERVE_ROUTES_H_
#define LUMEN_NLU_SERVE_ROUTES_H_

#include <span>
#include <string>
#include <string_view>

#include "serve/HttpServer.h"

namespace lumen::cli {

class ServeApi;
struct ServePolicy;

// The methods of a route, as bits.
enum RouteMethod : unsigned {
  kMethodGet = 1u << 0,
  kMethodHead = 1u << 1,
  kMethodPost = 1u << 2,
};
constexpr unsigned kMethodsRead = kMethodGet | kMethodHead;

struct Route {
  std::string_view path;
  unsigned methods = 0;  // RouteMethod bits
  bool needsToken = false;
  HttpResponse (ServeApi::*handler)(const HttpRequest&) = nullptr;
  std::string_view metricsLabel;
  // The policy's member that bounds the route's request body.
  size_t ServePolicy::*bodyLimit = nullptr;
  // How --help shows the route: its methods and what it takes, e.g.
  // "POST /v1/explain {\"query\": ...}".
  std::string_view help;
};

// The RouteMethod bit of method; 0 for a method no route takes.
unsigned MethodBit(std::string_view method);

// methods as an Allow header lists them: "GET, HEAD, POST".
std::string MethodList(unsigned methods);

// The route of path; nullptr when no route has it.
const Route* FindRoute(std::span<const Route> routes, std::string_view path);

// The paths, in table order: "/v1/parse, /v1/explain, ...".
std::string PathList(std::span<const Route> routes);

// The help lines joined into the footer's "Endpoints: ..." paragraph,
// wrapped at width columns: a "GET " that the previous line also begins
// with is said once, and the last gets "and ".
std::string RoutesHelp(std::span<const Route> routes, size_t width);

}  // namespace lumen::cli

#endif  // LUMEN_NLU_SERVE_ROUTES_H_
