// The engine's sentence templates against the reference's plain expansion
// (reference/TemplateReference.h): random small template configurations,
// each asked queries spelled from its own sentences, near misses of them
// and noise, with random contexts, and the bundled example of templates.
// The engine's answer (intent, response, every slot's value, canonical
// value, start and length) must be one the reference allows.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "common/Utf8.h"
#include "config/ConfigJsonReader.h"
#include "engine/BuildEngine.h"
#include "reference/ReferencePipeline.h"
#include "support/CaptureOutput.h"
#include "support/Rng.h"

namespace lumen {
namespace {

using lumen::testing::CaptureOutput;
using lumen::testing::Rng;
using reference::Answer;
using reference::AnswerSlot;
using reference::ReferencePipeline;
using reference::RegexBackend;
using reference::RuleCompilation;

std::string Describe(const Answer& a) {
  std::ostringstream out;
  out << a.intent;
  for (const AnswerSlot& s : a.slots) {
    out << " " << s.key << "=" << s.value;
    if (s.canonical) out << "[" << *s.canonical << "]";
    out << "@" << s.start << "+" << s.length;
  }
  if (a.response) out << " -> " << *a.response;
  return out.str();
}

// The engine's answer as the C interface gives it; nothing when it fails.
std::optional<Answer> EngineAnswer(const NluEngine& engine, const std::string& query,
                                   const TemplateContext& context) {
  int32_t code = 0;
  const IntentResult r = engine.Process(query.c_str(), code, nullptr, &context);
  if (code != 0) return std::nullopt;
  return reference::AnswerOf(r);
}

// The configuration a reference sees for an engine built with run-time
// lists: those lists in place of the root's and every group's of the same
// name.
NluConfig WithRuntimeLists(NluConfig config, const TemplateListMap& runtime) {
  for (const auto& [name, list] : runtime) {
    config.lists[name] = list;
    for (auto& [key, intent] : config.intentMap) {
      for (TemplateGroupConfig& group : intent.templates) group.lists.erase(name);
    }
  }
  return config;
}

// One piece of a generated sentence: its template text and some texts of
// a query it matches (an empty text where it may match nothing).
struct Piece {
  std::string text;
  std::vector<std::string> spoken;
};

// Random small template configurations, each sentence with the pieces it
// was made of, so that queries can be spelled from it.
class RandomTemplates {
 public:
  explicit RandomTemplates(uint64_t seed) : rng_(seed) {}

  struct Generated {
    NluConfig config;
    std::vector<std::vector<Piece>> sentences;
    std::vector<std::vector<bool>> spaced;   // a template space before each piece
    std::optional<TemplateListMap> runtime;  // lists given at run time
  };

  template <size_t N>
  const char* Pick(const char* const (&options)[N]) {
    return options[rng_.Below(N)];
  }
  bool Chance(uint32_t percent) { return rng_.Chance(percent); }
  uint32_t Below(uint32_t n) { return rng_.Below(n); }

  Generated Make() {
    Generated g;
    NluConfig& c = g.config;
    c.options.caseInsensitive = Chance(50);
    c.options.ignoreWhitespace = Chance(15);
    if (Chance(40)) c.skipWords = {U"please", U"请"};
    if (Chance(20)) c.skipWords.push_back(U"kindly do");
    c.expansionRules["the"] = U"the|a";
    c.expansionRules["dev"] = Chance(50) ? U"(light|lamp)[s]" : U"<the> lamp|light";
    c.expansionRules["num"] = Chance(50) ? U"{n}" : U"[to] {n}";
    c.lists["area"] = Areas();
    c.lists["n"] = Range();
    c.lists["item"].kind = TemplateListConfig::Kind::kWildcard;
    const uint32_t intents = 1 + Below(4);
    for (uint32_t i = 0; i < intents; ++i) {
      IntentConfig& intent = c.intentMap["i" + std::to_string(Below(6))];
      const uint32_t groups = 1 + Below(2);
      for (uint32_t k = 0; k < groups; ++k) intent.templates.push_back(Group(g));
    }
    if (Chance(25)) {
      // Rules beside the templates.
      c.vocabMap["area"] = {U"kitchen", U"hall"};
      IntentConfig& rules = c.intentMap["r" + std::to_string(Below(6))];
      rules.slots.push_back(SlotConfig{"area", "area"});
      const char32_t* options[] = {U"<area> on", U"turn on <area>", U".*<area>.*", U"on"};
      rules.regexRules.push_back(options[Below(4)]);
      c.options.matchWithoutTags = Chance(50);
    }
    if (Chance(20)) {
      g.runtime.emplace();
      (*g.runtime)["area"].values = {
          ListValueConfig{U"garage", std::string("Garage"), {{"domain", "light"}}},
          ListValueConfig{U"hall", std::nullopt, {}}};
    }
    return g;
  }

  // A query spelled from one of g's sentences, with random separators,
  // case, skip words and marks at the ends.
  std::string Spoken(const Generated& g) {
    const size_t which = Below(static_cast<uint32_t>(g.sentences.size()));
    const std::vector<Piece>& pieces = g.sentences[which];
    std::string q = Chance(20) ? Pick({"", " ", "¿", ". ", "please "}) : "";
    bool first = true;
    for (size_t i = 0; i < pieces.size(); ++i) {
      const std::vector<std::string>& spoken = pieces[i].spoken;
      const std::string& piece = spoken[Below(static_cast<uint32_t>(spoken.size()))];
      if (g.spaced[which][i] && !first && !piece.empty()) {
        q += Pick({" ", " ", " ", "  ", ", ", "\t", " please ", "", ",", " - "});
      }
      if (!piece.empty()) first = false;
      q += piece;
    }
    q += Chance(25) ? Pick({".", "!", " ?", "。", "%", " please"}) : "";
    if (Chance(20)) {
      for (char& ch : q) {
        if (ch >= 'a' && ch <= 'z' && Chance(30)) ch = static_cast<char>(ch - 'a' + 'A');
      }
    }
    return q;
  }

  // A spoken query changed a little: a character dropped, doubled or
  // changed, or a word added.
  std::string NearMiss(std::string q) {
    if (q.empty()) return "on";
    const size_t at = Below(static_cast<uint32_t>(q.size()));
    if ((static_cast<unsigned char>(q[at]) & 0x80) != 0) return q + " x";
    switch (Below(4)) {
      case 0: q.erase(at, 1); break;
      case 1: q.insert(at, 1, q[at]); break;
      case 2: q[at] = 'x'; break;
      default: q.insert(at, Pick({" the ", " on ", " 5 ", "s"})); break;
    }
    return q;
  }

  std::string Noise() {
    static const char* const kBits[] = {"on", "the", " ", "light", "5", "x", "开", "灯", ",", "a"};
    std::string q;
    for (uint32_t n = Below(6); n > 0; --n) q += Pick(kBits);
    return q;
  }

  TemplateContext Context() {
    TemplateContext context;
    if (Chance(30)) context["domain"] = Pick({"light", "fan"});
    if (Chance(30)) context["room"] = Pick({"Kitchen", "hall"});
    if (Chance(15)) context["floor"] = "attic";
    return context;
  }

 private:
  TemplateListConfig Areas() {
    TemplateListConfig l;
    l.values.push_back(ListValueConfig{U"kitchen", std::nullopt, {}});
    l.values.push_back(
        ListValueConfig{Chance(50) ? U"[the] hall[way]" : U"hall (way|)",
                        Chance(50) ? std::optional<std::string>("hall") : std::nullopt,
                        {}});
    l.values.push_back(ListValueConfig{
        U"(living room|lounge)", std::string("living_room"), {{"domain", "light"}}});
    if (Chance(60)) {
      // The same text twice, with different contexts.
      l.values.push_back(ListValueConfig{U"fan", std::string("fan.one"), {{"domain", "fan"}}});
      l.values.push_back(ListValueConfig{U"fan", std::string("light.fan"), {{"domain", "light"}}});
    }
    if (Chance(30)) l.values.push_back(ListValueConfig{U"Trader Joe[']s", std::nullopt, {}});
    if (Chance(30)) l.values.push_back(ListValueConfig{U"客厅", std::string("living_room"), {}});
    return l;
  }

  TemplateListConfig Range() {
    TemplateListConfig l;
    l.kind = TemplateListConfig::Kind::kRange;
    l.range.from = Pick({"0", "1", "2"});
    l.range.to = Pick({"5", "10", "20", "100"});
    l.range.step = Pick({"1", "1", "2", "5"});
    l.range.multiplier = Pick({"1", "1", "2", "0.5", "0.1"});
    const RangeConfig::Fractions fractions[] = {RangeConfig::Fractions::kNone,
                                                RangeConfig::Fractions::kHalves,
                                                RangeConfig::Fractions::kTenths};
    l.range.fractions = fractions[Below(3)];
    if (Chance(50)) l.range.type = "percentage";
    return l;
  }

  Piece Word() {
    static const char* const kWords[] = {"on", "off", "light", "set", "to", "add", "x", "开", "灯"};
    const std::string w = Pick(kWords);
    return Piece{w, {w}};
  }

  // One piece of a sentence.
  Piece Item(int depth) {
    switch (Below(depth > 0 ? 9 : 14)) {
      case 0:
      case 1:
      case 2: return Word();
      case 3: {
        const Piece a = Word(), b = Word();
        return Piece{"(" + a.text + "|" + b.text + ")", {a.text, b.text}};
      }
      case 4: {
        const Piece a = Word();
        return Chance(50) ? Piece{"[" + a.text + "]", {a.text, ""}}
                          : Piece{"(" + a.text + "|)", {a.text, ""}};
      }
      case 5: return Piece{"<the>", {"the", "a"}};
      case 6: return Piece{"<dev>", {"light", "lamp", "lamps", "the lamp"}};
      case 7: return Piece{"light[s]", {"light", "lights"}};
      case 8: return Chance(70) ? Piece{",", {","}} : Piece{"?", {"?", ""}};
      case 9: {
        const Piece a = Item(depth + 1), b = Item(depth + 1);
        Piece p{"(" + a.text + ";" + b.text + ")", {}};
        for (const std::string& x : a.spoken) {
          for (const std::string& y : b.spoken) {
            p.spoken.push_back(x + " " + y);
            p.spoken.push_back(y + " " + x);
          }
        }
        return p;
      }
      case 10:
      case 11: {
        const bool named = Chance(30);
        return Piece{named ? "{area:place}" : "{area}",
                     {"kitchen", "hall", "the hallway", "hallway", "living room", "lounge", "fan",
                      "trader joes", "Trader Joe's", "客厅", "garage"}};
      }
      case 12: {
        Piece p{"{n}", {"5", "five", "10", "2.5", "twenty", "50%", "fifty percent", "0", "7.5"}};
        switch (Below(5)) {
          case 0:
            p.text += "[%| percent]";
            p.spoken = {"5%", "10 percent", "20", "fifty", "2.5%"};
            break;
          case 1:
            p.text = "({n}|all)";
            p.spoken.push_back("all");
            break;
          case 2:
            p.text = "<num>";
            p.spoken.push_back("to 5");
            break;
          case 3:
            p.text = "[at {n}]";
            p.spoken.push_back("");
            break;
          default: break;
        }
        return p;
      }
      default:
        return Chance(70) ? Piece{"{item}", {"milk", "red tea", "eggs, ham", "the lamp", "to x"}}
                          : Piece{"{item} [to] [x]", {"milk to x", "red tea x", "eggs", "to to"}};
    }
  }

  TemplateGroupConfig Group(Generated& g) {
    TemplateGroupConfig group;
    const uint32_t sentences = 1 + Below(3);
    for (uint32_t s = 0; s < sentences; ++s) {
      std::vector<Piece> pieces;
      std::vector<bool> spaced;
      std::string text;
      const uint32_t n = 1 + Below(4);
      for (uint32_t i = 0; i < n; ++i) {
        const bool space = i > 0 && !Chance(15);
        Piece p = Item(0);
        text += (space ? " " : "") + p.text;
        pieces.push_back(std::move(p));
        spaced.push_back(space);
      }
      group.sentences.push_back(Utf8ToWide(text));
      g.sentences.push_back(std::move(pieces));
      g.spaced.push_back(std::move(spaced));
    }
    if (Chance(30)) group.slots.emplace_back("domain", "light");
    if (Chance(20)) group.requiresContext.push_back(ContextTestConfig{"domain", {"light"}, false});
    if (Chance(10)) {
      group.requiresContext.push_back(ContextTestConfig{"domain", {"light", "fan"}, false});
    }
    if (Chance(20)) group.requiresContext.push_back(ContextTestConfig{"room", {}, true});
    if (Chance(15)) group.excludesContext.push_back(ContextTestConfig{"floor", {"attic"}, false});
    if (Chance(20)) group.response = "done";
    if (Chance(15)) group.ignoreWhitespace = Chance(50);
    if (Chance(15))
      group.lists["area"].values.push_back(ListValueConfig{U"hall", std::nullopt, {}});
    if (Chance(10)) group.expansionRules["the"] = U"my";
    return group;
  }

  Rng rng_;
};

TEST(TemplateDifferential, RandomTemplatesAndQueries) {
  RandomTemplates random(20270104);
  // Under the sanitizers (a tenth of the speed) a third of the rounds.
  const int rounds = std::getenv("LUMEN_SANITIZER_BUILD") != nullptr ? 100 : 300;
  size_t compared = 0, answered = 0, tied = 0, skipped = 0;
  std::string failure;  // the first difference (the engine's lines are captured)
  CaptureOutput([&] {
    for (int round = 0; round < rounds && failure.empty(); ++round) {
      const RandomTemplates::Generated g = random.Make();
      auto engine = std::make_shared<NluEngine>();
      engine->Init(g.config, g.runtime ? &*g.runtime : nullptr);
      ReferencePipeline reference(g.runtime ? WithRuntimeLists(g.config, *g.runtime) : g.config,
                                  RegexBackend::kLayer, RuleCompilation::kOnce);
      std::string last = "on";
      for (int q = 0; q < 12 && failure.empty(); ++q) {
        const uint32_t kind = random.Below(10);
        const std::string query = kind < 6   ? random.Spoken(g)
                                  : kind < 9 ? random.NearMiss(last)
                                             : random.Noise();
        if (kind < 6) last = query;
        const TemplateContext context = random.Context();
        std::vector<Answer> expected;
        try {
          expected = reference.Answers(query, context);
        } catch (const reference::TooLarge&) {
          ++skipped;
          continue;
        }
        const std::optional<Answer> actual = EngineAnswer(*engine, query, context);
        std::string allowed;
        for (const Answer& a : expected) allowed += "\n  " + Describe(a);
        std::string sentences;
        for (const auto& [key, intent] : g.config.intentMap) {
          for (const TemplateGroupConfig& group : intent.templates) {
            for (const WString& s : group.sentences)
              sentences += "\n  " + key + ": " + WideToUtf8(s);
          }
        }
        if (actual.has_value() != !expected.empty() ||
            (actual && std::find(expected.begin(), expected.end(), *actual) == expected.end())) {
          std::ostringstream out;
          out << "round " << round << " query \"" << query << "\" context";
          for (const auto& [name, value] : context) out << " " << name << "=" << value;
          out << "\nengine:  " << (actual ? Describe(*actual) : "(failed)")
              << "\nallowed:" << allowed << "\nsentences:" << sentences;
          failure = out.str();
          break;
        }
        if (!actual) continue;
        ++compared;
        answered += actual->intent != "unknown";
        tied += expected.size() > 1;
      }
    }
  });
  ASSERT_EQ(failure, "");
  // The generator does reach the templates, and rarely leaves the
  // reference a choice.
  EXPECT_GT(answered, compared / 4) << compared;
  EXPECT_LT(tied, compared / 10) << compared;
  EXPECT_LT(skipped, compared / 50) << compared;
}

// The bundled example of templates, asked its own test lines with their
// contexts, and each line's query with each of the other lines' contexts.
TEST(TemplateDifferential, TheBundledExample) {
  std::ifstream in(std::string(LUMEN_EXAMPLES_DIR) + "/house_en.json");
  std::stringstream text;
  text << in.rdbuf();
  const NluConfigPtr config = ParseConfigJson(text.str());
  ASSERT_NE(config, nullptr);
  std::shared_ptr<NluEngine> engine;
  CaptureOutput([&] { engine = BuildEngineFromConfig(*config); });
  ReferencePipeline reference(*config, RegexBackend::kLayer, RuleCompilation::kOnce);
  std::vector<std::pair<std::string, TemplateContext>> lines;
  std::ifstream tests(std::string(LUMEN_EXAMPLES_DIR) + "/house_en.test.jsonl");
  for (std::string line; std::getline(tests, line);) {
    rapidjson::Document d;
    d.Parse(line.c_str());
    ASSERT_TRUE(d.IsObject() && d.HasMember("query")) << line;
    TemplateContext context;
    if (d.HasMember("context")) {
      for (const auto& m : d["context"].GetObject())
        context[m.name.GetString()] = m.value.GetString();
    }
    lines.emplace_back(d["query"].GetString(), std::move(context));
  }
  ASSERT_GT(lines.size(), 5u);
  size_t answered = 0;
  for (const auto& [query, own] : lines) {
    for (const auto& [unused, context] : lines) {
      const std::vector<Answer> expected = reference.Answers(query, context);
      const std::optional<Answer> actual = EngineAnswer(*engine, query, context);
      ASSERT_TRUE(actual.has_value()) << query;
      std::string allowed;
      for (const Answer& a : expected) allowed += "\n  " + Describe(a);
      EXPECT_NE(std::find(expected.begin(), expected.end(), *actual), expected.end())
          << query << "\nengine: " << Describe(*actual) << "\nallowed:" << allowed;
      answered += actual->intent != "unknown";
    }
  }
  EXPECT_GT(answered, lines.size() * lines.size() / 4);
}

}  // namespace
}  // namespace lumen
