// The caseInsensitive option through the engine: words, patterns and rules
// match by Unicode simple case folding; slot values and positions are the
// query's own text; placeholders and everything else the option does not
// name stay exact.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CorvelLumenNlu.h"
#include "common/Utf8.h"
#include "config/ConfigJsonReader.h"
#include "engine/BuildEngine.h"
#include "engine/GlobalEngine.h"
#include "engine/QueryPipeline.h"
#include "parser/IntentRuleSet.h"
#include "parser/RuleCache.h"
#include "regex/CaseFolding.h"
#include "support/CaptureOutput.h"

namespace lumen {
namespace {

using lumen::testing::CaptureOutput;
using regex::CaseMatching;

// Words, patterns and rules in mixed cases and scripts. "{options}" is
// replaced by the options member under test.
constexpr const char* kConfig = R"({
  "version": 7,
  {options}
  "vocabMap": {
    "fruit": ["ÄPFEL", "äpfel"],
    "city": ["москва"],
    "word": ["σοφος"],
    "street": ["straße"],
    "letter": ["𐐨𐐯"],
    "Shop": ["aldi"]
  },
  "regexVocabMap": {
    "temp": ["\\d+k"],
    "code": ["ab[c-e]\\d"],
    "pair": ["q[^x]"],
    "caps": ["[[:upper:]]z"]
  },
  "intentMap": {
    "buy": {"name": "buy", "slots": [{"name": "fruit", "tag": "fruit"}],
            "regexRules": ["buy <fruit>"]},
    "go": {"name": "go", "slots": [{"name": "city", "tag": "city"}],
           "regexRules": ["GO TO <city>"]},
    "wise": {"name": "wise", "slots": [{"name": "word", "tag": "word"}],
             "regexRules": ["(wise|sage) <word>"]},
    "sigma": {"name": "sigma", "slots": [{"name": "word", "tag": "word"}],
              "regexRules": ["ΣΟΦΟΣ <word>"]},
    "walk": {"name": "walk", "slots": [{"name": "street", "tag": "street"}],
             "regexRules": ["walk <street>"]},
    "spell": {"name": "spell", "slots": [{"name": "letter", "tag": "letter"}],
              "regexRules": ["𐐝 <letter>"]},
    "shop": {"name": "shop", "slots": [{"name": "shop", "tag": "Shop"}],
             "regexRules": ["at <Shop>"]},
    "heat": {"name": "heat", "slots": [{"name": "t", "tag": "temp"}],
             "regexRules": ["heat to <temp>", "[j-l]eep <temp>"]},
    "enter": {"name": "enter", "slots": [{"name": "c", "tag": "code"}],
              "regexRules": ["enter <code>"]},
    "pair": {"name": "pair", "slots": [{"name": "p", "tag": "pair"}],
             "regexRules": ["<pair>"]},
    "caps": {"name": "caps", "slots": [{"name": "c", "tag": "caps"}],
             "regexRules": ["<caps>"]}
  }
})";

std::shared_ptr<NluEngine> EngineWith(const std::string& options) {
  std::string json = kConfig;
  json.replace(json.find("{options}"), 9, options);
  NluConfigPtr config = ParseConfigJson(json);
  EXPECT_NE(config, nullptr);
  std::shared_ptr<NluEngine> engine;
  CaptureOutput([&] { engine = BuildEngineFromConfig(*config); });
  return engine;
}

std::string Answer(const NluEngine* engine, const std::string& query) {
  NluResult r;
  CaptureOutput([&] { r = ProcessQueryWith(engine, query); });
  std::string s = r.intent;
  for (const NluSlot& slot : r.slots) {
    s += " " + slot.key + "=" + slot.value + "@" + std::to_string(slot.start) + "+" +
         std::to_string(slot.length);
  }
  return s;
}

struct Case {
  const char* query;
  const char* folded;  // the answer with caseInsensitive
  const char* exact;   // and without
};

TEST(CaseInsensitive, AnswersOnTheQuerysOwnText) {
  const std::vector<Case> cases = {
      // Words: folded at build and in the query; the value is the query's.
      {"buy äpfel", "buy fruit=äpfel@4+5", "buy fruit=äpfel@4+5"},
      {"BUY ÄpFeL", "buy fruit=ÄpFeL@4+5", "unknown"},
      {"go to МОСКВА", "go city=МОСКВА@6+6", "unknown"},
      {"GO TO Москва", "go city=Москва@6+6", "unknown"},
      // Greek: capital, medial and final sigma fold alike, in words and rules.
      {"wise ΣΟΦΟΣ", "wise word=ΣΟΦΟΣ@5+5", "unknown"},
      {"SAGE σοφοσ", "wise word=σοφοσ@5+5", "unknown"},
      {"σοφος ΣΟΦΟΣ", "sigma word=ΣΟΦΟΣ@6+5", "unknown"},
      {"ΣΟΦΟΣ σοφος", "sigma word=σοφος@6+5", "sigma word=σοφος@6+5"},
      // German: ẞ folds to ß (ß itself has no simple folding to "ss").
      {"walk STRAẞE", "walk street=STRAẞE@5+6", "unknown"},
      {"walk STRASSE", "unknown", "unknown"},
      // The Kelvin sign folds to k, in a rule's range and a pattern's literal.
      {"\u212Aeep 5k", "heat temp=5k@5+2", "unknown"},
      {"heat to 300\u212A", "heat temp=300\u212A@8+4", "unknown"},
      {"heat to 300K", "heat temp=300K@8+4", "unknown"},
      // Astral letters (Deseret): 𐐝 is the capital of 𐑅, 𐐀 of 𐐨.
      {"𐑅 𐐀𐐇", "spell letter=𐐀𐐇@2+2", "unknown"},
      // A pattern's range is closed under folding, \d keeps its digits.
      {"enter ABD7", "enter code=ABD7@6+4", "unknown"},
      {"enter ABF7", "unknown", "unknown"},
      // A negated bracket leaves out every case variant of its members.
      {"qX", "unknown", "pair pair=qX@0+2"},
      {"Qy", "pair pair=Qy@0+2", "unknown"},
      // POSIX classes keep their members: [[:upper:]] is A-Z either way.
      {"AZ", "caps caps=AZ@0+2", "unknown"},
      {"Az", "caps caps=Az@0+2", "caps caps=Az@0+2"},
      {"az", "unknown", "unknown"},
      // A placeholder names its tag exactly; the text around it folds.
      {"AT ALDI", "shop Shop=ALDI@3+4", "unknown"},
  };
  const auto folded = EngineWith(R"("options": {"caseInsensitive": true},)");
  const auto exact = EngineWith("");
  const auto off = EngineWith(R"("options": {"caseInsensitive": false},)");
  for (const Case& c : cases) {
    EXPECT_EQ(Answer(folded.get(), c.query), c.folded) << c.query;
    EXPECT_EQ(Answer(exact.get(), c.query), c.exact) << c.query;
    EXPECT_EQ(Answer(off.get(), c.query), c.exact) << c.query;
  }
}

// Placeholders under folding, at the rule layer: literal rules compared by
// their key, and compiled rules alike.
TEST(CaseInsensitive, PlaceholdersMatchExactly) {
  struct RuleCase {
    WString rule;
    WString text;
    bool matches;
  };
  const std::vector<RuleCase> cases = {
      {U"at <shop>", U"AT <shop>", true},
      {U"at <shop>", U"at <Shop>", false},
      {U"(at|in) <shop>", U"IN <shop>", true},
      {U"(at|in) <shop>", U"in <SHOP>", false},
      {U"a<b", U"A<B", true},  // no closing '>': no placeholder
      {U"<x>y+", U"<x>YY", true},
      {U"<x>y+", U"<X>yy", false},
      {U"[<]x>", U"<X>", true},  // a bracket breaks the name
  };
  for (const RuleCase& c : cases) {
    const CachedRule rule(c.rule, CaseMatching::kFolded);
    EXPECT_EQ(rule.Matches(c.text), c.matches)
        << WideToUtf8(c.rule) << " on " << WideToUtf8(c.text);
    EXPECT_EQ(MatchRule(c.text, c.rule, CaseMatching::kFolded), c.matches) << WideToUtf8(c.rule);
  }
  // Literal rules whose keys differ only inside a placeholder stay apart.
  const CachedRule upper(U"<A> x", CaseMatching::kFolded);
  const CachedRule lower(U"<a> x", CaseMatching::kFolded);
  const IntentRuleSet set({&upper, &lower}, CaseMatching::kFolded);
  EXPECT_EQ(set.FirstLiteralMatch(U"<a> X"), 1u);
  EXPECT_EQ(set.FirstLiteralMatch(U"<A> X"), 0u);
  EXPECT_TRUE(set.AnyMatches(U"<a> X"));
  EXPECT_FALSE(set.AnyMatches(U"<B> X"));
}

}  // namespace
}  // namespace lumen
