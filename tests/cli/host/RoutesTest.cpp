// serve's route table: what the help footer, the 405's Allow and the 404's
// list make of it, for the table served and for one with a route added.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serve/Routes.h"
#include "serve/ServeApi.h"

namespace lumen::cli {
namespace {

TEST(RoutesTest, TheServedTableGivesTheHelpAndTheListsUsersKnow) {
  const auto& routes = ServeApi::Routes();
  // The width counts characters per line: the first line has 86, and a space plus "POST" would
  // make 91, so it breaks there.
  EXPECT_EQ(RoutesHelp(routes, 90),
            "Endpoints: GET /v1/parse?q=QUERY, POST /v1/parse {\"query\": ...} or {\"queries\": "
            "[...]},\n"
            "POST /v1/explain {\"query\": ...}, GET /healthz, /readyz, /metrics, and / (the "
            "playground).\n");
  EXPECT_EQ(PathList(routes), "/v1/parse, /v1/explain, /healthz, /readyz, /metrics, /");
  // HEAD is listed here although the help text names only GET and POST for this path.
  EXPECT_EQ(MethodList(FindRoute(routes, "/v1/parse")->methods), "GET, HEAD, POST");
  // Paths match exactly: a trailing slash makes another path, which has no route.
  EXPECT_EQ(FindRoute(routes, "/v1/parse/"), nullptr);
  for (const Route& route : routes) EXPECT_NE(route.handler, nullptr) << route.path;
}

TEST(RoutesTest, AnAddedRouteJoinsEveryList) {
  std::vector<Route> routes(ServeApi::Routes().begin(), ServeApi::Routes().end());
  // Position 2 puts the new row after /v1/explain, and the lists below must keep that order. The
  // null handler is enough because this test only formats the table and calls no handler. The
  // vector is a copy, so the served table stays as it is.
  routes.insert(routes.begin() + 2, Route{"/v1/context", kMethodPost, true, nullptr, "/v1/context",
                                          &ServePolicy::maxBody, "POST /v1/context {\"id\": ...}"});
  EXPECT_EQ(RoutesHelp(routes, 90),
            "Endpoints: GET /v1/parse?q=QUERY, POST /v1/parse {\"query\": ...} or {\"queries\": "
            "[...]},\n"
            "POST /v1/explain {\"query\": ...}, POST /v1/context {\"id\": ...}, GET /healthz, "
            "/readyz,\n"
            "/metrics, and / (the playground).\n");
  EXPECT_EQ(PathList(routes),
            "/v1/parse, /v1/explain, /v1/context, /healthz, /readyz, /metrics, /");
  EXPECT_EQ(MethodList(FindRoute(routes, "/v1/context")->methods), "POST");
}

}  // namespace
}  // namespace lumen::cli
