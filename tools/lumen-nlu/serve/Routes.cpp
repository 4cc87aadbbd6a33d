#include "serve/Routes.h"

#include <vector>

namespace lumen::cli {

namespace {

constexpr std::string_view kGetPrefix = "GET ";

bool IsPlainGet(std::string_view help) {
  return help.substr(0, kGetPrefix.size()) == kGetPrefix &&
         help.find(',') == std::string_view::npos;
}

}  // namespace

unsigned MethodBit(std::string_view method) {
  if (method == "GET") return kMethodGet;
  if (method == "HEAD") return kMethodHead;
  if (method == "POST") return kMethodPost;
  return 0;
}

std::string MethodList(unsigned methods) {
  std::string out;
  for (const auto& [bit, name] : {std::pair{kMethodGet, "GET"}, std::pair{kMethodHead, "HEAD"},
                                  std::pair{kMethodPost, "POST"}}) {
    if ((methods & bit) == 0) continue;
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

const Route* FindRoute(std::span<const Route> routes, std::string_view path) {
  for (const Route& route : routes) {
    if (route.path == path) return &route;
  }
  return nullptr;
}

std::string PathList(std::span<const Route> routes) {
  std::string out;
  for (const Route& route : routes) {
    if (!out.empty()) out += ", ";
    out += route.path;
  }
  return out;
}

std::string RoutesHelp(std::span<const Route> routes, size_t width) {
  std::vector<std::string> items;
  bool previousPlainGet = false;
  for (const Route& route : routes) {
    std::string item(route.help);
    const bool plainGet = IsPlainGet(route.help);
    if (plainGet && previousPlainGet) item.erase(0, kGetPrefix.size());
    previousPlainGet = plainGet;
    items.push_back(std::move(item));
  }
  if (items.size() > 1) items.back().insert(0, "and ");
  std::string out = "Endpoints:";
  size_t lineStart = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    const std::string piece = items[i] + (i + 1 < items.size() ? "," : ".");
    if (out.size() - lineStart + 1 + piece.size() > width) {
      out += '\n';
      lineStart = out.size();
    } else {
      out += ' ';
    }
    out += piece;
  }
  return out + "\n";
}

}  // namespace lumen::cli
