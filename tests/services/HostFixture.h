// What the services tests share: the test host attached to the library
// (a manager attaches once per process, so there is one host whose services
// each test sets up afresh), the expected lookup messages for the host's
// current set-up, and configuration files written for a test.
#ifndef LUMEN_TESTS_SERVICES_HOST_FIXTURE_H_
#define LUMEN_TESTS_SERVICES_HOST_FIXTURE_H_

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "CorvelLumenNlu.h"
#include "cp/ServiceInterfaces.h"
#include "engine/GlobalEngine.h"
#include "support/CaptureOutput.h"
#include "support/TestHost.h"

namespace lumen::testing {

struct AttachedTestHost {
  TestHost* host = nullptr;
  bool attached = false;
};

// The host, attached through the export on first use in this process.
inline const AttachedTestHost& Attached() {
  static const AttachedTestHost attached = [] {
    AttachedTestHost a;
    a.host = new TestHost();  // never destroyed: the library keeps the manager
    a.attached = AttachServiceManager(a.host->manager().Address());
    return a;
  }();
  return attached;
}

// The files WriteConfigFile made, removed after each test.
inline std::vector<std::string>& WrittenConfigFiles() {
  static std::vector<std::string> files;
  return files;
}

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Attached().attached) << "the test host could not be attached";
    host().Reset();
    InstallEngine(nullptr);
  }
  void TearDown() override {
    host().http().Reset();
    InstallEngine(nullptr);
    for (const std::string& path : WrittenConfigFiles()) std::remove(path.c_str());
    WrittenConfigFiles().clear();
  }
  static TestHost& host() { return *Attached().host; }
};

inline std::string Address(const void* p) {
  return std::to_string(static_cast<long long>(reinterpret_cast<intptr_t>(p)));
}

// The messages of one lookup of interface T, as the host is set up now.
template <typename T>
std::string LookupLines(TestHost& host) {
  TestService* service = nullptr;
  bool offered = false;
  if constexpr (std::is_same_v<T, cp::StorageServiceInterface>) {
    service = &host.storageService();
    offered = host.OffersStorage();
  } else if constexpr (std::is_same_v<T, cp::GrayServiceInterface>) {
    service = &host.grayService();
    offered = host.OffersGray();
  } else {
    service = &host.httpService();
    offered = host.OffersHttp();
  }
  const std::string name = T::kLookupName;
  std::string lines = "GetServiceFromServiceManager service_manager=" + Address(&host.manager()) +
                      ", name=" + name + ", <T>name=" + name;
  if (!offered) return lines + "GetServiceFromServiceManager. service is null.";
  lines += "GetServiceFromServiceManager. service=" +
           Address(static_cast<cp::ServiceInterface*>(service)) + ".";
  lines +=
      "GetInterfaceTemplate. tid=" + std::to_string(static_cast<long long>(typeid(T).hash_code())) +
      ", tname=" + name;
  return lines;
}

// Captures into out what fn prints and what the update runs it starts
// print, up to the answers of their downloads.
inline ::testing::AssertionResult CaptureUpdates(TestHost& host, const std::function<void()>& fn,
                                                 CapturedOutput& out, int runs = 1) {
  ::testing::AssertionResult finished = ::testing::AssertionSuccess();
  out = CaptureOutput([&] { finished = host.RunAndWaitForUpdates(fn, runs); });
  return finished;
}

// Writes text to a file of that name in the test's temporary folder and
// returns its path. The process id keeps tests that run at the same time
// (ctest -j) off each other's files.
inline std::string WriteConfigFile(const std::string& name, const std::string& text) {
  const std::string path =
      ::testing::TempDir() + "/lumen_services_" + std::to_string(getpid()) + "_" + name;
  std::ofstream(path, std::ios::binary) << text;
  WrittenConfigFiles().push_back(path);
  return path;
}

// A configuration that answers every query with "unknown" and its version.
inline std::string ConfigText(long long version) {
  return "{\"version\": " + std::to_string(version) + "}";
}

// InitEngin's output split at its stages: the configuration choice, and
// the update run (with any download answer) that follows the engine build.
struct InitOutput {
  std::string load;
  std::string update;
};

inline InitOutput SplitInitOutput(const std::string& out) {
  InitOutput parts;
  const size_t build = out.find("NluEngine: start tagger init\n");
  parts.load = out.substr(0, build);
  const size_t update = out.find("config update.");
  if (update != std::string::npos) parts.update = out.substr(update);
  return parts;
}

}  // namespace lumen::testing

#endif  // LUMEN_TESTS_SERVICES_HOST_FIXTURE_H_
