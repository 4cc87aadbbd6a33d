#include "services/LogRedaction.h"

#include <gtest/gtest.h>

#include <string>

namespace lumen {
namespace {

struct RedactionCase {
  std::string text;
  std::string logged;
};

TEST(RedactSecrets, MasksCredentialsOnly) {
  const RedactionCase cases[] = {
      {"http://h/c.json?v=2", "http://h/c.json?v=2"},
      {"https://user:pw@h:8080/c", "https://***@h:8080/c"},
      {"https://tok3n@h/c", "https://***@h/c"},
      {"https://h/c?token=abc&v=1#x", "https://h/c?token=***&v=1#x"},
      {"https://h/c?X-Amz-Signature=ff&X-Amz-Credential=k%2F1&page=2",
       "https://h/c?X-Amz-Signature=***&X-Amz-Credential=***&page=2"},
      {"https://h/c?api_key=&access_token=t", "https://h/c?api_key=&access_token=***"},
      // Inside a JSON text the closing quote ends the URL.
      {R"({"version": "1", "url": "https://a:b@h/c?sig=s"})",
       R"({"version": "1", "url": "https://***@h/c?sig=***"})"},
      // An "@" after the host name is not user information.
      {"https://h/c/@me?q=a@b", "https://h/c/@me?q=a@b"},
      {"no url at all: a@b ?token", "no url at all: a@b ?token"},
      {"", ""},
  };
  for (const RedactionCase& c : cases) {
    EXPECT_EQ(RedactSecrets(c.text), c.logged) << c.text;
  }
}

}  // namespace
}  // namespace lumen
