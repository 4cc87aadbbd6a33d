#include "tagger/VariableExpansion.h"

#include <gtest/gtest.h>

#include <regex>

#include "common/Utf8.h"
#include "tagger/Tagger.h"
#include "support/CaptureOutput.h"

namespace lumen {
namespace {

using lumen::testing::CaptureOutput;

TEST(ExpandVariables, ReplacesLeftmostReferenceAndSearchesAgain) {
  const VariableTable table = {{"a", U"x"}, {"d", U"$"}, {"x", U"X"}, {"a${b", U"nested"},
                               {"", U"E"}, {"w", U"{w}"}};
  const std::pair<WString, WString> cases[] = {
      {U"${a}${a}", U"xx"},
      {U"no refs", U"no refs"},
      {U"${d}{x}", U"X"},           // the replacement completes a new reference
      {U"${a${b}}", U"nested}"},    // shortest run to the first closing brace
      {U"${", U"${"},                // no closing brace
      {U"$ {a}", U"$ {a}"},
      {U"${a\n}", U"${a\n}"},        // a line terminator ends the run
      {U"${a\u2028}${a}", U"${a\u2028}x"},
      {U"${}", U"E"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(ExpandVariables(text, table), expected) << WideToUtf8(text);
  }
  EXPECT_EQ(ExpandVariables(U"${missing}", table), U"");
  EXPECT_EQ(ExpandVariables(U"ok ${a} ${missing}", table), U"");
}

// The scanner must agree with the reference pattern \$\{(.*?)\} as the
// standard library's ECMAScript engine reads it, including line terminators.
TEST(ExpandVariables, AgreesWithTheReferencePattern) {
  const std::wregex reference(L"\\$\\{(.*?)\\}");
  const VariableTable table = {{"a", U"$"}, {"b", U"{"}, {"", U"}"}, {"a\rb", U"!"}};
  auto viaRegex = [&](WString text) -> WString {
    for (int guard = 0; guard < 100; ++guard) {
      std::wstring w(text.begin(), text.end());
      std::wsmatch m;
      if (!std::regex_search(w, m, reference)) return text;
      std::wstring name = m[1].str();
      auto it = table.find(WideToUtf8(WString(name.begin(), name.end())));
      if (it == table.end()) return WString();
      w.replace(static_cast<size_t>(m.position(0)), static_cast<size_t>(m.length(0)),
                std::wstring(it->second.begin(), it->second.end()));
      text.assign(w.begin(), w.end());
    }
    return U"<loop>";
  };
  const WChar alphabet[] = {U'$', U'{', U'}', U'a', U'b', U'\r', U'\n', U'\u2029'};
  uint32_t seed = 12345;
  for (int i = 0; i < 3000; ++i) {
    WString text;
    const int length = 1 + static_cast<int>(seed % 9);
    for (int k = 0; k < length; ++k) {
      seed = seed * 1103515245u + 12345u;
      text.push_back(alphabet[(seed >> 16) % 8]);
    }
    EXPECT_EQ(ExpandVariables(text, table), viaRegex(text)) << WideToUtf8(text);
  }
}

TEST(ExpandVariables, RunawayGrowthFails) {
  VariableTable table = {{"v0", WString(1024, U'x')}};
  for (int i = 1; i <= 20; ++i) {
    const std::string prev = "v" + std::to_string(i - 1);
    table["v" + std::to_string(i)] =
        ExpandVariables(Utf8ToWide("${" + prev + "}${" + prev + "}"), table);
  }
  EXPECT_EQ(table["v13"].size(), size_t{1024} << 13);
  EXPECT_EQ(table["v20"], U"");  // 2^30 characters: over the limit
}

struct ExpandCase {
  const char* label;
  VariableList variables;
  WString pattern;
  bool ok;
  std::string output;  // the "new regex:" lines
};

TEST(ExpandRegexVocab, VariableOrderAndFirstEntry) {
  const ExpandCase cases[] = {
      {"earlier variables", {{"a", U"x"}, {"b", U"${a}y"}}, U"${b}+", true, "new regex:xy+\n"},
      {"later variable", {{"b", U"${a}y"}, {"a", U"x"}}, U"${b}+", false, ""},
      {"first entry wins", {{"a", U"1"}, {"a", U"2"}}, U"${a}", true, "new regex:1\n"},
      {"a later duplicate must still expand", {{"a", U"1"}, {"a", U"${zz}"}}, U"${a}", false, ""},
      {"empty value fails", {{"a", U""}}, U"x", false, ""},
      {"self reference", {{"a", U"${a}"}}, U"x", false, ""},
      {"undefined in pattern", {}, U"${nope}", false, "new regex:\n"},
      {"empty pattern", {}, U"", false, "new regex:\n"},
      {"no references", {}, U"\\d+", true, "new regex:\\d+\n"},
  };
  for (const auto& c : cases) {
    Tagger tagger;
    bool ok = false;
    auto out = CaptureOutput([&] {
      ok = tagger.Init({}, {{"r", {c.pattern}}}, c.variables);
    });
    EXPECT_EQ(ok, c.ok) << c.label;
    const std::string marker = "3333333333333333333333333\n";
    ASSERT_TRUE(out.out.starts_with(marker)) << c.label;
    std::string lines = out.out.substr(marker.size());
    if (c.ok) {
      EXPECT_EQ(lines, c.output + "pattern:" + WideToUtf8(tagger.regexVocabMap().at("r")[0]) +
                           "\n")
          << c.label;
    } else {
      EXPECT_EQ(lines, c.output) << c.label;
      EXPECT_TRUE(tagger.compiledRegexVocab().empty()) << c.label;
    }
  }
}

TEST(ExpandRegexVocab, StopsAtTheFirstFailingPattern) {
  Tagger tagger;
  auto out = CaptureOutput([&] {
    EXPECT_FALSE(tagger.Init({}, {{"a", {U"${v}1", U"${bad}", U"${v}3"}}, {"b", {U"${v}"}}},
                             {{"v", U"V"}}));
  });
  EXPECT_EQ(out.out, "3333333333333333333333333\nnew regex:V1\nnew regex:\n");
  // Rewritten patterns keep their expanded form, the rest their configured one.
  EXPECT_EQ(tagger.regexVocabMap().at("a"), (std::vector<WString>{U"V1", U"${bad}", U"${v}3"}));
  EXPECT_EQ(tagger.regexVocabMap().at("b"), std::vector<WString>{U"${v}"});
}

}  // namespace
}  // namespace lumen
