// The library as a host uses it: loaded with dlopen, the four exports found
// by their plain names, the records of the host header passed across.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "CorvelLumenNlu.h"

namespace {

class SharedLibraryTest : public ::testing::Test {
 protected:
  // Loads the library once for all tests of the suite. RTLD_NOW resolves undefined functions here,
  // so a missing one fails the load and not a later call. RTLD_LOCAL keeps the library's symbols
  // out of the global scope, so the tests reach them through the handle.
  static void SetUpTestSuite() {
    handle_ = dlopen(LUMEN_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
  }
  // Gives null for a name the library does not export, so callers check the pointer before calling
  // through it.
  template <typename Fn>
  static Fn Find(const char* name) {
    return reinterpret_cast<Fn>(dlsym(handle_, name));
  }
  static void* handle_;
};

void* SharedLibraryTest::handle_ = nullptr;

TEST_F(SharedLibraryTest, ExportsHavePlainNames) {
  for (const char* name : {"AttachServiceManager", "InitEngin", "BuildEngin", "Process"}) {
    EXPECT_NE(dlsym(handle_, name), nullptr) << name;
  }
  // The mangled name of an internal C++ function: it must stay hidden from hosts.
  EXPECT_EQ(dlsym(handle_, "_ZN5lumen10Utf8ToWideESt17basic_string_viewIcSt11char_traitsIcEE"),
            nullptr);
}

TEST_F(SharedLibraryTest, InitAndProcessAsAHostDoes) {
  auto process = Find<void (*)(const std::string&, NluResult&)>("Process");
  auto init = Find<void (*)(const std::string&)>("InitEngin");
  ASSERT_NE(process, nullptr);
  ASSERT_NE(init, nullptr);

  // This call has to come before init, while the library holds no engine. The stale intent shows
  // that the record is cleared and not just left alone.
  NluResult before;
  before.intent = "stale";
  process("北京天气", before);  // no engine yet
  EXPECT_EQ(before.intent, "");
  EXPECT_EQ(before.version, 0);

  ::testing::internal::CaptureStdout();
  init(std::string(LUMEN_EXAMPLES_DIR) + "/weather_zh.json");
  NluResult result;
  process("北京天气", result);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("use local config. version=12"), std::string::npos) << out;
  EXPECT_EQ(result.version, 12);
  EXPECT_EQ(result.query, "北京天气");
  EXPECT_FALSE(result.intent.empty());
}

}  // namespace
