#include <gtest/gtest.h>

#include <string>

#include "support/LogRedaction.h"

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
      // Inside a JSON text the closing quote ends a parameter value.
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

// Every way of writing a URL that libcurl 7.88 reads with credentials (its
// parser takes one to three slashes, any case of scheme, and in its
// guessing mode no scheme or no slash at all), and the escaped forms a
// gray value carries.
TEST(RedactSecrets, MasksEveryUrlFormLibcurlReads) {
  const RedactionCase cases[] = {
      {"http:/user:pw@h/c", "http:/***@h/c"},
      {"http:///user:pw@h/c", "http:///***@h/c"},
      {"HtTpS://user:pw@h/c", "HtTpS://***@h/c"},
      // libcurl: user "http", password "user:pw".
      {"http:user:pw@h/c", "http:***@h/c"},
      {"fetch user:pw@h/c failed", "fetch user:***@h/c failed"},
      {"http:\\\\user:pw@h\\c", "http:***@h\\c"},
      {"https://us\\er:p\"w@h/c", "https://***@h/c"},
      {"https://u:p@[::1]:80/c", "https://***@[::1]:80/c"},
      {"https://h:80@evil/c", "https://***@evil/c"},
      {R"({"url": "https:\/\/user:pw@h\/c?token=t"})",
       R"({"url": "https:\/\/***@h\/c?token=***"})"},
      {R"({"url":"https:\/\/user:pw@h\/c"})", R"({"url":"https:\/\/***@h\/c"})"},
      // Credentials in a fragment, as an implicit grant returns them.
      {"https://h/cb#access_token=abc&state=1", "https://h/cb#access_token=***&state=1"},
      {"https://h/c#x=1&sig=2", "https://h/c#x=1&sig=***"},
      // Percent-escaped names are read decoded.
      {"https://h/c?%74oken=abc&%64esign=x", "https://h/c?%74oken=***&%64esign=x"},
      {"https://h/c;jsessionid=ABC", "https://h/c;jsessionid=***"},
      {"https://h/c?next=https://u:p@i/d", "https://h/c?next=https://***@i/d"},
      // Secrets in the members of a JSON text, escaped quotes included.
      {R"({"version": 7, "auth": "a\"b", "design": "d"})",
       R"({"version": 7, "auth": "***", "design": "d"})"},
      {R"({"client_secret":"s","url":"u"})", R"({"client_secret":"***","url":"u"})"},
      // Scheme-relative URLs, and user information holding white space.
      {"//user:SECRET@h/c", "//***@h/c"},
      {R"({"url": "\/\/user:SECRET@h\/c"})", R"({"url": "\/\/***@h\/c"})"},
      {"fetch //user:SECRET@h/c failed", "fetch //***@h/c failed"},
      {"https://user:SE CRET@h/c", "https://***@h/c"},
      {"https://user:SE\tCR\nET@h/c", "https://***@h/c"},
      {R"({"url": "//u:S ECRET@h/c", "v": 1})", R"({"url": "//***@h/c", "v": 1})"},
      // Not user information: a path's double slash, a host then prose.
      {"https://h/c//me@x", "https://h/c//me@x"},
      {"see https://h now", "see https://h now"},
      // Names holding a secret word anywhere.
      {"https://h/c?jwt=a&authkey=b&sessiontoken=c&usertoken=d&apisecret=e&hmac=f&v=1",
       "https://h/c?jwt=***&authkey=***&sessiontoken=***&usertoken=***&apisecret=***&hmac=***&v=1"},
      {"https://h/c?design=d&monkey=m", "https://h/c?design=d&monkey=m"},
  };
  for (const RedactionCase& c : cases) {
    EXPECT_EQ(RedactSecrets(c.text), c.logged) << c.text;
  }
}

TEST(RedactUrl, TheWholeTextIsOneUrl) {
  const RedactionCase cases[] = {
      // libcurl guesses http for a URL without a scheme.
      {"tok@h/c", "***@h/c"},
      {"user:pw@h/c?v=1", "***@h/c?v=1"},
      {"http:user:pw@h/c", "***@h/c"},
      // Quotes are characters of the URL, not its end.
      {"https://h/c?token=a\"b'c&v=1", "https://h/c?token=***&v=1"},
      {"https://h/c/@me", "https://h/c/@me"},
      {"https://h/c?v=2", "https://h/c?v=2"},
  };
  for (const RedactionCase& c : cases) {
    EXPECT_EQ(RedactUrl(c.text), c.logged) << c.text;
  }
}

TEST(IsSecretName, ComparesWholePartsWithoutCase) {
  for (const char* name : {"X-Amz-Signature",
                           "client_secret",
                           "refresh_token",
                           "passwd",
                           "PASSWORD",
                           "pw",
                           "sig",
                           "x.auth",
                           "apikey",
                           "APIKEY",
                           "api-Key",
                           "accessToken",
                           "AWSAccessKeyId",
                           "token2",
                           "session_id",
                           "credentials",
                           "Cookie",
                           "code",
                           "ticket",
                           "accesstoken",
                           "jsessionid",
                           "%74oken",
                           "%50wd",
                           "\\u0074oken",
                           "user[password]",
                           "jwt",
                           "authkey",
                           "sessiontoken",
                           "usertoken",
                           "apisecret",
                           "hmac",
                           "tokenize",
                           "xpassword2"}) {
    EXPECT_TRUE(IsSecretName(name)) << name;
  }
  for (const char* name : {"design", "monkey", "keyboard", "passport", "compass", "signed", "v",
                           "page", "", "%7", "%zz"}) {
    EXPECT_FALSE(IsSecretName(name)) << name;
  }
}

// Outside text in a log line: no secret, and no control character that
// could end the line and forge another.
TEST(LoggableText, RedactsThenEscapes) {
  EXPECT_EQ(LoggableText("https://u:p@h/c?token=t\r\nuse remote config. version=9"),
            "https://***@h/c?token=***\\r\\nuse remote config. version=9");
  EXPECT_EQ(LoggableText("\x1b[2Jerror"), "\\x1b[2Jerror");
  EXPECT_EQ(LoggableUrl("tok@h/c\n"), "***@h/c\\n");
}

}  // namespace
}  // namespace lumen
