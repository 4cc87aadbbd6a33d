// A minimal host: loads the shared library as any host does, builds the
// engine from a configuration file and answers the queries given on the
// command line, one JSON object per query.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "CorvelLumenNlu.h"

namespace {

using InitFn = void (*)(const std::string&);
using ProcessFn = void (*)(const std::string&, NluResult&);

std::string ExecutableDir() {
  char buffer[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return ".";
  return std::filesystem::path(std::string(buffer, static_cast<size_t>(n))).parent_path();
}

void* OpenLibrary(const std::string& explicitPath) {
  std::vector<std::string> candidates;
  if (!explicitPath.empty()) {
    candidates.push_back(explicitPath);
  } else {
    const std::string dir = ExecutableDir();
    candidates = {dir + "/libCorvelLumenNlu.so", dir + "/../lib/libCorvelLumenNlu.so",
                  "libCorvelLumenNlu.so"};
  }
  for (const std::string& path : candidates) {
    if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
  }
  std::cerr << "lumen-nlu: cannot load libCorvelLumenNlu.so: " << dlerror() << '\n';
  return nullptr;
}

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string ToJson(const NluResult& r) {
  std::string out = "{\"intent\":" + JsonString(r.intent) +
                    ",\"version\":" + std::to_string(r.version) +
                    ",\"query\":" + JsonString(r.query) + ",\"slots\":[";
  for (size_t i = 0; i < r.slots.size(); ++i) {
    const NluSlot& s = r.slots[i];
    if (i > 0) out += ",";
    out += "{\"key\":" + JsonString(s.key) + ",\"value\":" + JsonString(s.value) +
           ",\"start\":" + std::to_string(s.start) + ",\"length\":" + std::to_string(s.length) +
           "}";
  }
  return out + "]}";
}

int Usage() {
  std::cerr << "usage: lumen-nlu [--library PATH] --config FILE QUERY...\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string library;
  std::string config;
  std::vector<std::string> queries;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--library" || arg == "--config") && i + 1 < argc) {
      (arg == "--library" ? library : config) = argv[++i];
    } else if (arg == "--help" || arg == "-h") {
      Usage();
      return 0;
    } else {
      queries.push_back(arg);
    }
  }
  if (config.empty() || queries.empty()) return Usage();

  void* handle = OpenLibrary(library);
  if (handle == nullptr) return 2;
  auto init = reinterpret_cast<InitFn>(dlsym(handle, "InitEngin"));
  auto process = reinterpret_cast<ProcessFn>(dlsym(handle, "Process"));
  if (init == nullptr || process == nullptr) {
    std::cerr << "lumen-nlu: the library lacks InitEngin or Process\n";
    return 2;
  }
  init(config);
  std::fflush(stdout);
  for (const std::string& q : queries) {
    NluResult result;
    process(q, result);
    std::cout << ToJson(result) << std::endl;
  }
  return 0;
}
