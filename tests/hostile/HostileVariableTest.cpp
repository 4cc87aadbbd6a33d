// Variables no configuration should hold, through InitEngin with a local
// file: values that double at every level, a value that reopens a reference
// the text around it closes again and again, one pattern of 100,000
// references. Each expansion ends after work linear in what it writes (at
// most the cap of the whole configuration) with one line on standard error
// naming the variable or pattern; the log cuts long pattern texts; the
// engine answers with its vocabulary tags as ever.
#include <gtest/gtest.h>

#include <string>

#include "CorvelLumenNlu.h"
#include "services/HostFixture.h"
#include "support/CaptureOutput.h"
#include "tagger/VariableExpansion.h"

namespace lumen {
namespace {

using testing::CapturedOutput;
using testing::CaptureOutput;
using testing::CaptureUpdates;
using testing::HostTest;
using testing::WriteConfigFile;

constexpr size_t kLong = 100'000;

// "hi" is a vocabulary word; "num" holds a plain pattern that tags digits
// whenever patterns are compiled at all.
std::string Config(const std::string& variables, const std::string& patterns) {
  return R"({"version": 4, "variableEntrys": [)" + variables +
         R"(], "vocabMap": {"w": ["hi"]}, "regexVocabMap": {"num": ["[0-9]+"], )" + patterns +
         R"(}, "intentMap": {"hi": {"slots": [{"tag": "w"}], "regexRules": ["<w>"]},
             "num": {"slots": [{"tag": "num"}], "regexRules": ["<num>"]}}})";
}

std::string Variable(const std::string& key, const std::string& value) {
  return R"({"key": ")" + key + R"(", "value": ")" + value + R"("})";
}

std::string Repeat(const std::string& unit, size_t n) {
  std::string out;
  out.reserve(unit.size() * n);
  for (size_t i = 0; i < n; ++i) out += unit;
  return out;
}

std::string Ask(const std::string& query) {
  NluResult result;
  CaptureOutput([&] { Process(query, result); });
  std::string slots;
  for (const NluSlot& s : result.slots) slots += ";" + s.key + "=" + s.value;
  return result.intent + slots;
}

using HostileVariableTest = HostTest;

TEST_F(HostileVariableTest, ExpansionEndsWithOneLineAndTheVocabulariesTag) {
  const std::string over =
      "the variables and patterns of the configuration would expand to more than 4194304 "
      "characters; no pattern of any regex vocabulary is compiled\n";

  std::string doubling = Variable("v0", "a");
  for (int k = 1; k <= 24; ++k) {
    const std::string prev = "${v" + std::to_string(k - 1) + "}";
    doubling += ", " + Variable("v" + std::to_string(k), prev + prev);
  }
  std::string thirtyPatterns;
  for (int i = 0; i < 30; ++i) {
    thirtyPatterns += (i > 0 ? ", " : "") + ("\"r" + std::to_string(i) + "\": [\"${v24}\"]");
  }

  // k = "${K" with a long name K: each "}" after "${K}" makes "${K}" again,
  // so each replacement brings in the whole value once more (10^10
  // characters moved in all). The cap counts them and stops it early.
  const std::string name(kLong, 'k');
  const std::string reopening = "${" + name + "}" + std::string(kLong, '}');

  const std::string cutRefs = std::string(kMaxLoggedPatternBytes, 'x') + "... [" +
                              std::to_string(kLong - kMaxLoggedPatternBytes) +
                              " characters left out]";
  struct Case {
    const char* what;
    std::string config;
    std::string err;  // all of standard error, or its start when errIsPrefix
    bool errIsPrefix;
    std::string digits;  // the answer to "42"
  };
  const Case cases[] = {
      {"values that double at every level, 30 patterns using the last",
       Config(doubling, thirtyPatterns), "tagger: variable \"v21\" does not expand: " + over, false,
       "unknown"},
      {"a value reopening a reference 100,000 times",
       Config(Variable(name, "${" + name), "\"r\": [\"" + reopening + "\"]"),
       "tagger: pattern \"${" + std::string(kMaxLoggedPatternBytes - 2, 'k') + "... [" +
           std::to_string(reopening.size() - kMaxLoggedPatternBytes) +
           " characters left out]\" of regex vocabulary \"r\" does not expand: " + over,
       false, "unknown"},
      // Expanded in one pass, then refused by the regex layer (too many
      // automaton states): left out, and the other pattern still tags.
      {"one pattern of 100,000 references",
       Config(Variable("a", "x"), "\"r\": [\"" + Repeat("${a}", kLong) + "\"]"),
       "tagger: pattern of regex vocabulary \"r\" left out: \"" + cutRefs + "\": ", true,
       "num;num=42"},
  };
  for (const Case& c : cases) {
    host().Reset();
    const std::string local = WriteConfigFile("variables.json", c.config);
    CapturedOutput out;
    ASSERT_TRUE(CaptureUpdates(
        host(), [&] { InitEngin(local); }, out))
        << c.what;
    if (c.errIsPrefix) {
      EXPECT_TRUE(out.err.starts_with(c.err)) << c.what << ": " << out.err.substr(0, 300);
      EXPECT_EQ(out.err.find('\n'), out.err.size() - 1) << c.what << ": one line";
    } else {
      EXPECT_EQ(out.err, c.err) << c.what;
    }
    // The log holds each pattern text at most 64 KiB long, and at most one
    // "new regex:" and one "pattern:" line per pattern (the first case used
    // to print 1.5 GB).
    EXPECT_LT(out.out.size(), 3 * kMaxLoggedPatternBytes) << c.what;
    if (c.errIsPrefix) {
      EXPECT_NE(out.out.find("\nnew regex:" + cutRefs + "\n"), std::string::npos) << c.what;
      EXPECT_NE(out.out.find("\npattern:" + cutRefs + "\n"), std::string::npos) << c.what;
    }
    EXPECT_EQ(Ask("hi"), "hi;w=hi") << c.what;
    EXPECT_EQ(Ask("42"), c.digits) << c.what;
  }
}

}  // namespace
}  // namespace lumen
