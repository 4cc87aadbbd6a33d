// An export that meets an exception reports it in one line on standard
// error and gives its failure result; nothing reaches the host. The host's
// own code is the one place from which such an exception can be provoked
// here (BuildEngin's line: BuildEnginTest).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "CorvelLumenNlu.h"
#include "cp/ServiceInterfaces.h"
#include "services/ServiceHolder.h"
#include "support/CaptureOutput.h"

namespace lumen {
namespace {

using lumen::testing::CaptureOutput;

// A service manager whose addRef throws.
class RefusingManager : public cp::ServiceManagerInterface {
 public:
  explicit RefusingManager(std::function<void()> refuse) : refuse_(std::move(refuse)) {}
  std::shared_ptr<cp::ServiceInterface> getService(const std::string&) override { return nullptr; }
  void addRef() override { refuse_(); }
  void release() override {}
  int64_t Address() { return static_cast<int64_t>(reinterpret_cast<intptr_t>(this)); }

 private:
  std::function<void()> refuse_;
};

TEST(ExportFailure, AttachServiceManagerReportsWhatTheHostThrew) {
  // No test of this binary attaches a manager.
  ASSERT_EQ(ServiceHolder::Instance().GetServiceManager(), nullptr);
  struct RefusalCase {
    const char* label;
    std::function<void()> refuse;
    std::string err;
  };
  const RefusalCase cases[] = {
      {"a std::exception", [] { throw std::runtime_error("manager gone"); },
       "AttachServiceManager failed: manager gone\n"},
      {"anything else", [] { throw 7; }, "AttachServiceManager failed: unknown error\n"},
  };
  for (const RefusalCase& c : cases) {
    RefusingManager manager(c.refuse);
    bool attached = true;
    const auto out = CaptureOutput([&] { attached = AttachServiceManager(manager.Address()); });
    EXPECT_FALSE(attached) << c.label;
    EXPECT_EQ(out.err, c.err) << c.label;
    EXPECT_EQ(out.out, "") << c.label;
    EXPECT_EQ(ServiceHolder::Instance().GetServiceManager(), nullptr) << c.label;
  }
}

}  // namespace
}  // namespace lumen
