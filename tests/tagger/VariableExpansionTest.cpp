#include <gtest/gtest.h>

#include <regex>

#include "common/Utf8.h"
#include "support/CaptureOutput.h"
#include "tagger/Tagger.h"
#include "tagger/VariableExpansion.h"

namespace lumen {
namespace {

using lumen::testing::CaptureOutput;

TEST(ExpandVariables, ReplacesLeftmostReferenceAndSearchesAgain) {
  const VariableTable table = {{"a", U"x"},         {"d", U"$"}, {"x", U"X"},
                               {"a${b", U"nested"}, {"", U"E"},  {"w", U"{w}"}};
  const std::pair<WString, WString> cases[] = {
      {U"${a}${a}", U"xx"},
      {U"no refs", U"no refs"},
      {U"${d}{x}", U"X"},         // the replacement completes a new reference
      {U"${a${b}}", U"nested}"},  // shortest run to the first closing brace
      {U"${", U"${"},             // no closing brace
      {U"$ {a}", U"$ {a}"},
      {U"${a\n}", U"${a\n}"},  // a line terminator ends the run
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

// The expansion as it is defined: after each replacement, search the whole
// text again from its start. Quadratic, and kept here only as the measure
// of the one-pass form, budget included: the text's own characters, then
// each value a replacement brings in.
Expansion PlainExpansion(WString text, const VariableTable& variables, size_t& budget) {
  Expansion refused;
  if (text.size() > budget) {
    refused.failure = Expansion::Failure::kOverCap;
    return refused;
  }
  budget -= text.size();
  for (;;) {
    size_t begin = WString::npos;
    size_t end = 0;
    for (size_t i = 0; i + 1 < text.size() && begin == WString::npos; ++i) {
      if (text[i] != U'$' || text[i + 1] != U'{') continue;
      for (size_t j = i + 2; j < text.size(); ++j) {
        const WChar c = text[j];
        if (c == U'\n' || c == U'\r' || c == U'\u2028' || c == U'\u2029') break;
        if (c == U'}') {
          begin = i;
          end = j;
          break;
        }
      }
    }
    if (begin == WString::npos) break;
    const WString name = text.substr(begin + 2, end - begin - 2);
    const auto it = variables.find(WideToUtf8(name));
    if (it == variables.end()) {
      refused.failure = Expansion::Failure::kUnknownVariable;
      refused.unknownName = name;
      return refused;
    }
    if (it->second.size() > budget) {
      refused.failure = Expansion::Failure::kOverCap;
      return refused;
    }
    budget -= it->second.size();
    text.replace(begin, end + 1 - begin, it->second);
  }
  Expansion done;
  done.text = std::move(text);
  return done;
}

// Random small texts and tables whose values can complete references with
// the text around them ("$", "{", "}", "${a" ...), also values holding whole
// references of their own, which the plain loop expands again, and budgets
// that run out part way.
TEST(ExpandVariables, OnePassAgreesWithThePlainLoop) {
  const WChar alphabet[] = {U'$', U'{', U'}', U'a', U'b', U'x', U'\n'};
  const char* const keys[] = {"a", "b", "", "ab", "x"};
  uint32_t seed = 2024;
  auto next = [&seed](uint32_t bound) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % bound;
  };
  auto randomText = [&](uint32_t maxLength) {
    WString text;
    for (uint32_t k = next(maxLength + 1); k > 0; --k) text.push_back(alphabet[next(7)]);
    return text;
  };
  int refusedOverCap = 0;
  int refusedUnknown = 0;
  for (int i = 0; i < 20000; ++i) {
    VariableTable table;
    for (uint32_t k = next(5); k > 0; --k) table[keys[next(5)]] = randomText(5);
    const WString text = randomText(14);
    const size_t start = next(4) == 0 ? 4 + next(40) : 10'000;
    size_t budget = start;
    size_t plainBudget = start;
    const Expansion got = ExpandVariables(text, table, budget);
    const Expansion want = PlainExpansion(text, table, plainBudget);
    ASSERT_EQ(got.failure, want.failure) << WideToUtf8(text) << " case " << i;
    EXPECT_EQ(got.text, want.text) << WideToUtf8(text) << " case " << i;
    EXPECT_EQ(got.unknownName, want.unknownName) << WideToUtf8(text) << " case " << i;
    EXPECT_EQ(budget, plainBudget) << WideToUtf8(text) << " case " << i;
    refusedOverCap += want.failure == Expansion::Failure::kOverCap;
    refusedUnknown += want.failure == Expansion::Failure::kUnknownVariable;
  }
  // The generator reaches every outcome.
  EXPECT_GT(refusedOverCap, 100);
  EXPECT_GT(refusedUnknown, 100);
}

// The budget takes the text's own characters and every value brought in:
// exactly that much succeeds, one less is refused.
TEST(ExpandVariables, BudgetCountsEveryCharacterWritten) {
  const VariableTable table = {{"a", U"xyz"}, {"d", U"$"}, {"x", U"X"}};
  struct Case {
    WString text;
    size_t written;
  };
  const Case cases[] = {
      {U"no refs", 7},
      {U"${a}${a}", 8 + 3 + 3},
      {U"${d}{x}", 7 + 1 + 1},  // the reference the first value completes counts too
  };
  for (const Case& c : cases) {
    size_t budget = c.written;
    const Expansion exact = ExpandVariables(c.text, table, budget);
    EXPECT_EQ(exact.failure, Expansion::Failure::kNone) << WideToUtf8(c.text);
    EXPECT_EQ(budget, 0u) << WideToUtf8(c.text);
    budget = c.written - 1;
    const Expansion over = ExpandVariables(c.text, table, budget);
    EXPECT_EQ(over.failure, Expansion::Failure::kOverCap) << WideToUtf8(c.text);
    EXPECT_EQ(over.text, U"") << WideToUtf8(c.text);
  }
  // A text on its own budget: values doubling at every level stop at the cap.
  VariableTable doubling = {{"v0", WString(1024, U'x')}};
  for (int i = 1; i <= 13; ++i) {
    const std::string prev = "v" + std::to_string(i - 1);
    doubling["v" + std::to_string(i)] =
        ExpandVariables(Utf8ToWide("${" + prev + "}${" + prev + "}"), doubling);
  }
  EXPECT_EQ(doubling["v11"].size(), size_t{1024} << 11);
  EXPECT_EQ(doubling["v12"], U"");  // 2^22 characters plus its own: over the cap
}

TEST(PatternForLog, CutsPastSixtyFourKibibytes) {
  const WString han(1, U'\u4e2d');        // three bytes in UTF-8
  const WString emoji(1, U'\U0001F600');  // four bytes
  struct Case {
    const char* what;
    WString pattern;
    size_t keptBytes;  // of the pattern's UTF-8 form
    std::string marker;
  };
  auto repeat = [](const WString& unit, size_t n) {
    WString out;
    for (size_t i = 0; i < n; ++i) out += unit;
    return out;
  };
  const Case cases[] = {
      {"short", U"\\d+", 3, ""},
      {"exactly the limit", WString(65'536, U'a'), 65'536, ""},
      {"one over", WString(65'537, U'a'), 65'536, "... [1 character left out]"},
      {"a million", WString(1'000'000, U'a'), 65'536, "... [934464 characters left out]"},
      // 21,845 characters of three bytes fit (65,535 bytes), not a piece of the next.
      {"three-byte characters", repeat(han, 30'000), 65'535, "... [8155 characters left out]"},
      {"four-byte characters", repeat(emoji, 20'000), 65'536, "... [3616 characters left out]"},
      {"the limit in mixed widths", U"a" + repeat(han, 21'845), 65'536, ""},
      {"one three-byte character over", U"a" + repeat(han, 21'846), 65'536,
       "... [1 character left out]"},
  };
  for (const Case& c : cases) {
    const std::string utf8 = WideToUtf8(c.pattern);
    EXPECT_EQ(PatternForLog(c.pattern), utf8.substr(0, c.keptBytes) + c.marker) << c.what;
  }
}

struct ExpandCase {
  const char* label;
  VariableList variables;
  WString pattern;
  bool ok;
  std::string output;  // the "new regex:" lines
  std::string err;     // the line on standard error
};

constexpr char kNoPattern[] = "; no pattern of any regex vocabulary is compiled\n";

TEST(ExpandRegexVocab, VariableOrderAndFirstEntry) {
  const std::string undefinedBefore = "\", no variable defined before it";
  const ExpandCase cases[] = {
      {"earlier variables", {{"a", U"x"}, {"b", U"${a}y"}}, U"${b}+", true, "new regex:xy+\n", ""},
      {"later variable",
       {{"b", U"${a}y"}, {"a", U"x"}},
       U"${b}+",
       false,
       "",
       "tagger: variable \"b\" does not expand: it names \"a" + undefinedBefore + kNoPattern},
      {"first entry wins", {{"a", U"1"}, {"a", U"2"}}, U"${a}", true, "new regex:1\n", ""},
      {"a later duplicate must still expand",
       {{"a", U"1"}, {"a", U"${zz}"}},
       U"${a}",
       false,
       "",
       "tagger: variable \"a\" does not expand: it names \"zz" + undefinedBefore + kNoPattern},
      {"empty value fails",
       {{"a", U""}},
       U"x",
       false,
       "",
       std::string("tagger: variable \"a\" does not expand: it is empty") + kNoPattern},
      {"self reference",
       {{"a", U"${a}"}},
       U"x",
       false,
       "",
       "tagger: variable \"a\" does not expand: it names \"a" + undefinedBefore + kNoPattern},
      {"undefined in pattern",
       {},
       U"${nope}",
       false,
       "new regex:\n",
       std::string("tagger: pattern \"${nope}\" of regex vocabulary \"r\" does not expand: it "
                   "names \"nope\", no variable") +
           kNoPattern},
      {"empty pattern",
       {},
       U"",
       false,
       "new regex:\n",
       std::string("tagger: pattern \"\" of regex vocabulary \"r\" does not expand: it is empty") +
           kNoPattern},
      {"no references", {}, U"\\d+", true, "new regex:\\d+\n", ""},
  };
  for (const auto& c : cases) {
    Tagger tagger;
    bool ok = false;
    auto out = CaptureOutput([&] { ok = tagger.Init({}, {{"r", {c.pattern}}}, c.variables); });
    EXPECT_EQ(ok, c.ok) << c.label;
    const std::string marker = "3333333333333333333333333\n";
    ASSERT_TRUE(out.out.starts_with(marker)) << c.label;
    std::string lines = out.out.substr(marker.size());
    if (c.ok) {
      // "pattern:" shows the expanded text "new regex:" showed.
      EXPECT_EQ(lines, c.output + "pattern:" + c.output.substr(std::string("new regex:").size()))
          << c.label;
    } else {
      EXPECT_EQ(lines, c.output) << c.label;
      EXPECT_TRUE(tagger.compiledRegexVocab().empty()) << c.label;
    }
    EXPECT_EQ(out.err, c.err) << c.label;
  }
}

TEST(ExpandRegexVocab, StopsAtTheFirstFailingPattern) {
  RegexVocabMap patterns = {{"a", {U"${v}1", U"${bad}", U"${v}3"}}, {"b", {U"${v}"}}};
  bool ok = true;
  auto out = CaptureOutput([&] { ok = Tagger::ExpandRegexVocab(patterns, {{"v", U"V"}}); });
  EXPECT_FALSE(ok);
  EXPECT_EQ(out.out, "new regex:V1\nnew regex:\n");
  EXPECT_EQ(out.err, std::string("tagger: pattern \"${bad}\" of regex vocabulary \"a\" does not "
                                 "expand: it names \"bad\", no variable") +
                         kNoPattern);
  // Rewritten patterns keep their expanded form, the rest their configured one.
  EXPECT_EQ(patterns.at("a"), (std::vector<WString>{U"V1", U"${bad}", U"${v}3"}));
  EXPECT_EQ(patterns.at("b"), std::vector<WString>{U"${v}"});
}

// One cap covers the whole configuration: texts that each stay far below it
// are refused once they pass it together.
TEST(ExpandRegexVocab, OneCapForAllVariablesAndPatterns) {
  const std::string over =
      "the variables and patterns of the configuration would expand to more than 4194304 "
      "characters";
  {
    // Values that double at every level: v0 to v20 write 2^21 + 219
    // characters (their own and the values brought in), v21 would add 12 of
    // its own and twice v20's 2^20, passing 2^22.
    VariableList doubling = {{"v0", U"a"}};
    for (int k = 1; k <= 24; ++k) {
      const std::string prev = "${v" + std::to_string(k - 1) + "}";
      doubling.push_back({"v" + std::to_string(k), Utf8ToWide(prev + prev)});
    }
    RegexVocabMap patterns = {{"r", {U"${v24}"}}};
    auto out = CaptureOutput([&] { EXPECT_FALSE(Tagger::ExpandRegexVocab(patterns, doubling)); });
    EXPECT_EQ(out.out, "");
    EXPECT_EQ(out.err, "tagger: variable \"v21\" does not expand: " + over + kNoPattern);
  }
  {
    // A million characters, used by five patterns: the fourth passes the cap.
    RegexVocabMap patterns = {{"p", {U"${v}", U"${v}", U"${v}", U"${v}", U"${v}"}}};
    auto out = CaptureOutput([&] {
      EXPECT_FALSE(Tagger::ExpandRegexVocab(patterns, {{"v", WString(1'000'000, U'x')}}));
    });
    const std::string cut =
        "new regex:" + std::string(65'536, 'x') + "... [934464 characters left out]\n";
    EXPECT_EQ(out.out, cut + cut + cut + "new regex:\n");
    EXPECT_EQ(out.err, "tagger: pattern \"${v}\" of regex vocabulary \"p\" does not expand: " +
                           over + kNoPattern);
  }
}

}  // namespace
}  // namespace lumen
