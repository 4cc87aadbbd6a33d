// The whole pipeline: a configuration and a query, both from the input (the
// configuration text up to the first zero byte, the query after it), built
// the way InitEngin builds (reader, then engine) and answered the way
// Process answers. A second zero byte ends the query; the byte after it
// turns matching options on, besides the configuration's own (bit 0
// trimPunctuation, bit 1 collapseWhitespace, bit 2 caseInsensitive), and
// adds canonical values to it: bit 3 gives every vocabulary and pattern
// vocabulary without a kind one (bits 4 and 5: 0 number, 1 percent,
// 2 duration, 3 each name the next of the six kinds in turn: number,
// percent, duration, date, time, datetime), bit 6 makes each word of
// every vocabulary a "values" word whose value is the word in capitals,
// and bit 7 a word whose value is its own text read as each kind. The
// byte after that turns on more: bit 0 matchWithoutTags, bit 1 wholeWords,
// bit 2 a builtin "n" (bits 3 and 4: number, percent, duration, time) that
// every intent's slots take.
// The configuration may hold sentence templates (docs/templates.md); the
// corpus has some. An input whose first byte is 0x01 builds a template
// configuration from its bytes instead (TemplateInput below: sentences,
// groups, intents, lists, rules, skip words, context tests, run-time
// lists, queries with contexts), and each answer is also held against the
// reference pipeline's plain expansion of the templates. Besides never
// crashing, leaking or stalling, every answer must be well formed:
//  - a failed query is the empty result (version 0, nothing else);
//  - otherwise it carries the configuration's version and the query as
//    converted; "unknown" has no slots; any other intent is a configured
//    key, and its slots are tags that intent accepts, in position order,
//    without overlap, each the stretch of the query it claims to be;
//  - the same (short) query on the same engine gets the same answer;
//  - trimPunctuation and collapseWhitespace change nothing for a (short)
//    query they leave as it is: no punctuation, separator or control at
//    either end, no white space but single U+0020 characters (nor, for
//    collapseWhitespace, in a vocabulary word);
//  - the canonical values of the answer's slots (values/ValueResolver.h)
//    never throw and are UTF-8; a slot whose text is a "values" word of
//    its tag gets that word's value;
//  - the value readers, run on the whole query as each kind, never throw;
//    a number or percent is canonical decimal text that reads back as
//    itself, a duration is "P" and ISO 8601 components; a date, time or
//    datetime (against a fixed reference instant) is the ISO 8601 form
//    of its kind, a real day and time, and reads back as itself.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

#include "common/UnicodeProperties.h"
#include "common/Utf8.h"
#include "config/ConfigJsonReader.h"
#include "engine/BuildEngine.h"
#include "engine/QueryPipeline.h"
#include "fuzz/FuzzSupport.h"
#include "reference/ReferencePipeline.h"
#include "values/CivilTime.h"
#include "values/ValueReaders.h"
#include "values/ValueResolver.h"

namespace {

bool IsEmptyResult(const NluResult& r) {
  return r.version == 0 && r.intent.empty() && r.query.empty() && r.slots.empty();
}

bool SameResult(const NluResult& a, const NluResult& b) {
  if (a.version != b.version || a.intent != b.intent || a.query != b.query ||
      a.slots.size() != b.slots.size()) {
    return false;
  }
  for (size_t i = 0; i < a.slots.size(); ++i) {
    const NluSlot& x = a.slots[i];
    const NluSlot& y = b.slots[i];
    if (x.key != y.key || x.value != y.value || x.start != y.start || x.length != y.length) {
      return false;
    }
  }
  return true;
}

bool IntentTakesTag(const lumen::IntentConfig& intent, const std::string& tag) {
  for (const lumen::SlotConfig& slot : intent.slots) {
    if (slot.tag == tag) return true;
  }
  return false;
}

void CheckAnswer(const lumen::NluConfig& config, const std::string& query, const NluResult& r) {
  if (IsEmptyResult(r)) return;
  // An empty intent is a failure, unless the configuration has an intent
  // filed under the empty key.
  FUZZ_CHECK(!r.intent.empty() || config.intentMap.count(std::string()) == 1);
  // Only a query that converts can be answered.
  std::optional<lumen::WString> wide;
  try {
    wide = lumen::Utf8ToWide(query.c_str());
  } catch (const std::range_error&) {
  }
  FUZZ_CHECK(wide.has_value());
  FUZZ_CHECK(r.version == config.version);
  FUZZ_CHECK(r.query == lumen::WideToUtf8(*wide));

  const auto intent = config.intentMap.find(r.intent);
  if (intent == config.intentMap.end()) {
    FUZZ_CHECK(r.intent == "unknown");
    FUZZ_CHECK(r.slots.empty());
    return;
  }
  if (!intent->second.templates.empty()) {
    // A template's answer: slots of its lists and wildcards, each the
    // stretch of the query it claims to be (not in position order: a
    // permutation may take them in any), and constant and context slots
    // with no place.
    for (const NluSlot& slot : r.slots) {
      if (slot.start == -1) {
        FUZZ_CHECK(slot.length == 0);
        continue;
      }
      FUZZ_CHECK(slot.start >= 0 && slot.length > 0);
      FUZZ_CHECK(slot.start + slot.length <= static_cast<int64_t>(wide->size()));
      const lumen::WString text =
          wide->substr(static_cast<size_t>(slot.start), static_cast<size_t>(slot.length));
      FUZZ_CHECK(slot.value == lumen::WideToUtf8(text));
    }
    return;
  }
  if (r.slots.empty()) {
    // A configured "unknown" answered by the fallback, or a rule matched
    // without tags.
    FUZZ_CHECK(r.intent == "unknown" || config.options.matchWithoutTags);
    return;
  }
  int64_t end = 0;
  for (const NluSlot& slot : r.slots) {
    FUZZ_CHECK(IntentTakesTag(intent->second, slot.key));
    FUZZ_CHECK(slot.length > 0);
    FUZZ_CHECK(slot.start >= end);
    end = slot.start + slot.length;
    FUZZ_CHECK(end <= static_cast<int64_t>(wide->size()));
    const lumen::WString text =
        wide->substr(static_cast<size_t>(slot.start), static_cast<size_t>(slot.length));
    FUZZ_CHECK(slot.value == lumen::WideToUtf8(text));
  }
}

// True when trimming and collapsing leave every tagged query of query as
// it is.
bool SingleSpacesOnly(lumen::WStringView text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (!lumen::IsWhiteSpace(text[i])) continue;
    if (text[i] != U' ' || (i + 1 < text.size() && lumen::IsWhiteSpace(text[i + 1]))) return false;
  }
  return true;
}

// collapseWhitespace rewrites no word of config.
bool WordsLeftAsTheyAre(const lumen::NluConfig& config) {
  for (const auto& [name, words] : config.vocabMap) {
    for (lumen::WStringView word : words) {
      if (!SingleSpacesOnly(word)) return false;
    }
  }
  return true;
}

bool OptionsLeaveAsItIs(const std::string& query) {
  lumen::WString wide;
  try {
    wide = lumen::Utf8ToWide(query.c_str());
  } catch (const std::range_error&) {
    return true;  // no answer either way
  }
  if (!wide.empty() && (lumen::IsPunctuationSeparatorOrControl(wide.front()) ||
                        lumen::IsPunctuationSeparatorOrControl(wide.back()))) {
    return false;
  }
  return SingleSpacesOnly(wide);
}

constexpr lumen::ValueKind kKinds[] = {lumen::ValueKind::kNumber,   lumen::ValueKind::kPercent,
                                       lumen::ValueKind::kDuration, lumen::ValueKind::kDate,
                                       lumen::ValueKind::kTime,     lumen::ValueKind::kDateTime};
constexpr size_t kKindCount = sizeof kKinds / sizeof kKinds[0];

bool IsUtf8(const std::string& text) {
  try {
    (void)lumen::Utf8ToWide(text);
    return true;
  } catch (const std::range_error&) {
    return false;
  }
}

// The canonical values the input's bits add to config (see the top).
void AddValues(lumen::NluConfig& config, uint8_t bits) {
  if ((bits & 8) != 0) {
    const unsigned choice = (bits >> 4) & 3;
    size_t turn = 0;
    const auto give = [&](const std::string& name) {
      const lumen::ValueKind kind = kKinds[choice == 3 ? turn++ % kKindCount : choice];
      config.valueKinds.emplace(name, kind);
    };
    for (const auto& [name, words] : config.vocabMap) give(name);
    for (const auto& [name, patterns] : config.regexVocabMap) give(name);
  }
  if ((bits & 0xc0) == 0) return;
  size_t turn = 0;
  for (const auto& [name, words] : config.vocabMap) {
    auto& values = config.values[name];
    for (lumen::WStringView word : words) {
      if ((bits & 64) != 0) {
        lumen::WString upper(word);
        for (lumen::WChar& c : upper) c = c >= U'a' && c <= U'z' ? c - U'a' + U'A' : c;
        values.emplace(upper, lumen::WideToUtf8(word));
      }
      if ((bits & 128) != 0) {
        const std::optional<std::string> read = lumen::ReadValue(kKinds[turn++ % kKindCount], word);
        if (read) values.emplace(word, *read);
      }
    }
  }
}

// "-"? ("0" | [1-9][0-9]*) ("." [0-9]*[1-9])?, and not "-0".
bool IsCanonicalDecimal(const std::string& text) {
  size_t i = text.empty() || text[0] != '-' ? 0 : 1;
  const size_t start = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  const size_t digits = i - start;
  if (digits == 0 || (digits > 1 && text[start] == '0')) return false;
  if (i < text.size()) {
    if (text[i] != '.' || i + 1 == text.size() || text.back() == '0') return false;
    for (++i; i < text.size(); ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
    }
  }
  return text != "-0";
}

// "P" then digits, '.', the date units Y M D, and after "T" the time units
// H M S; at least one component.
bool IsIsoDuration(const std::string& text) {
  if (text.size() < 3 || text[0] != 'P') return false;
  bool time = false;
  bool number = false;
  for (size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if ((c >= '0' && c <= '9') || c == '.') {
      number = true;
    } else if (c == 'T' && !time && !number) {
      time = true;
    } else if (number && std::string_view(time ? "HMS" : "YMD").find(c) != std::string::npos) {
      number = false;
    } else {
      return false;
    }
  }
  return !number && text.back() != 'T';
}

// The readers on the whole query as each kind.
void CheckReaders(const std::string& query) {
  lumen::WString wide;
  try {
    wide = lumen::Utf8ToWide(query.c_str());
  } catch (const std::range_error&) {
    return;
  }
  static const lumen::ReferenceTime reference =
      *lumen::ReferenceTime::FromIso("2027-01-04T09:30:00+08:00");
  for (const lumen::ValueKind kind : kKinds) {
    std::optional<std::string> value;
    try {
      value = lumen::ReadValue(kind, wide, &reference);
    } catch (const std::exception&) {
      lumen::fuzz::Fail(__FILE__, __LINE__, "a value reader threw");
    }
    if (!value) continue;
    if (lumen::IsDateTimeKind(kind)) {
      if (kind == lumen::ValueKind::kDate) {
        FUZZ_CHECK(lumen::ParseIsoDate(*value).has_value());
      } else if (kind == lumen::ValueKind::kTime) {
        FUZZ_CHECK(lumen::ParseIsoTime(*value).has_value() && value->size() == 8);
      } else {
        const std::optional<lumen::IsoDateTime> read = lumen::ParseIsoDateTime(*value);
        FUZZ_CHECK(read.has_value() && read->offsetSeconds.has_value() && value->size() == 25);
      }
      FUZZ_CHECK(lumen::ReadValue(kind, lumen::Utf8ToWide(*value), &reference) == value);
      continue;
    }
    if (kind == lumen::ValueKind::kDuration) {
      FUZZ_CHECK(IsIsoDuration(*value));
      continue;
    }
    FUZZ_CHECK(IsCanonicalDecimal(*value));
    FUZZ_CHECK(lumen::ReadNumberValue(lumen::Utf8ToWide(*value)) == value);
  }
}

// The canonical values of the answer's slots.
void CheckCanonicalValues(const lumen::NluConfig& config, const NluResult& r) {
  const lumen::ValueResolver resolver(config);
  for (const NluSlot& slot : r.slots) {
    const lumen::WString text = lumen::Utf8ToWide(slot.value);
    std::optional<std::string> value;
    try {
      value = resolver.Resolve(slot.key, text);
    } catch (const std::exception&) {
      lumen::fuzz::Fail(__FILE__, __LINE__, "the resolver threw");
    }
    if (!value) {
      FUZZ_CHECK(config.values.count(slot.key) == 0 || config.values.at(slot.key).count(text) == 0);
      continue;
    }
    FUZZ_CHECK(IsUtf8(*value));
    const auto words = config.values.find(slot.key);
    if (words != config.values.end()) {
      const auto word = words->second.find(text);
      if (word != words->second.end()) FUZZ_CHECK(*value == word->second);
    }
  }
}

// --- template configurations from the input's bytes -----------------------
//
// After the 0x01: a header of four bytes, then the template text. In the
// text, a byte from 0x20 to 0x7e is itself (so the fuzzer writes syntax
// directly), 0x04 to 0x1f are themselves too (controls, separators), a byte
// from 0x80 is a piece of a pool (kPieces: lists, rules, words, CJK, marks),
// 0x00 ends a sentence, 0x01 starts a group, 0x02 an intent, and 0x03 ends
// the templates: what follows are the queries, split at 0x03 (at most 4).
//
// A sentence keeps its first 64 bytes and 12 groups, and the first 12
// sentences count.
//
// Header byte 0: bit 0 caseInsensitive, 1 ignoreWhitespace, 2 skip words,
// 3 a run-time list replaces "a", 4 a group's own "a", 5 matchWithoutTags,
// 6 an intent of rules beside the templates, 7 rules that call each other.
// Byte 1: the range "n" (from, to, step; bits 6, 7 fractions). Byte 2:
// the range's multiplier (bits 0, 1), percentage (2), a group's constant
// slot (3), requiresContext on domain (4), taken as a slot (5),
// excludesContext (6), response (7). Byte 3: each query's context, two
// bits a query (none, domain light, domain fan, room and floor).

const char32_t* const kPieces[] = {
    U"{a}",   U"{n}",    U"{w}",     U"{a:x}",  U"{n:m}",    U"<r>",      U"<s>",
    U"<r s>", U"{zz}",   U"<zz>",    U"[the] ", U"(on|off)", U"(a;b;c)",  U"[%| percent]",
    U" ",     U"light",  U"开",      U"灯",     U"的",       U"?",        U",",
    U"%",     U"{a}{a}", U"{w} {w}", U"(|s)",   U"[[x]]",    U"((a|b)|)", U"(x;{a})",
    U"（",    U"\u00a0", U"please",  U"请",     U"百分之",   U"五十",     U"fifty",
    U"1.5"};
constexpr size_t kPieceCount = sizeof kPieces / sizeof kPieces[0];

struct TemplateInput {
  lumen::NluConfig config;
  std::optional<lumen::TemplateListMap> runtime;
  std::vector<std::string> queries;
  std::vector<lumen::TemplateContext> contexts;
};

TemplateInput ReadTemplateInput(const uint8_t* data, size_t size) {
  TemplateInput in;
  size_t at = 1;
  const auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
  const uint8_t flags = next(), range = next(), group = next(), contexts = next();
  lumen::NluConfig& c = in.config;
  c.version = 3;
  c.options.caseInsensitive = (flags & 1) != 0;
  c.options.ignoreWhitespace = (flags & 2) != 0;
  if ((flags & 4) != 0) c.skipWords = {U"please", U"请", U"kindly do"};
  c.options.matchWithoutTags = (flags & 32) != 0;
  using Value = lumen::ListValueConfig;
  c.lists["a"].values = {Value{U"kitchen", std::nullopt, {}},
                         Value{U"[the] hall[way]", "hall", {}},
                         Value{U"(living room|lounge)", "living_room", {{"domain", "light"}}},
                         Value{U"fan", "fan.one", {{"domain", "fan"}}},
                         Value{U"fan", "light.fan", {{"domain", "light"}}},
                         Value{U"Trader Joe[']s", std::nullopt, {}},
                         Value{U"客厅 [区]", "lr", {}}};
  lumen::TemplateListConfig& n = c.lists["n"];
  n.kind = lumen::TemplateListConfig::Kind::kRange;
  n.range.from = std::to_string(range & 3);
  n.range.to = std::to_string(((range >> 2) & 3) * 40);
  n.range.step = std::to_string(1 + ((range >> 4) & 3));
  n.range.fractions = static_cast<lumen::RangeConfig::Fractions>((range >> 6) % 3);
  static const char* const kMultipliers[] = {"1", "0.5", "2", "0.1"};
  n.range.multiplier = kMultipliers[group & 3];
  if ((group & 4) != 0) n.range.type = "percentage";
  c.lists["w"].kind = lumen::TemplateListConfig::Kind::kWildcard;
  c.expansionRules["r"] = U"the|my";
  c.expansionRules["s"] = (flags & 128) != 0 ? U"<r> <s>" : U"[at] {n}";
  c.expansionRules["r s"] = U"(light|lamp)[s]";
  if ((flags & 8) != 0) {
    in.runtime.emplace();
    (*in.runtime)["a"].values = {Value{U"garage", "Garage", {{"domain", "cover"}}}};
  }
  lumen::TemplateGroupConfig blank;
  if ((group & 8) != 0) blank.slots.emplace_back("domain", "light");
  if ((group & 16) != 0) {
    blank.requiresContext.push_back(lumen::ContextTestConfig{"domain", {"light", "cover"}, false});
  }
  if ((group & 32) != 0) blank.requiresContext.push_back({"room", {}, true});
  if ((group & 64) != 0) blank.excludesContext.push_back({"floor", {"attic"}, false});
  if ((group & 128) != 0) blank.response = "done";
  size_t intents = 0, groups = 0;
  const auto intent = [&]() -> lumen::IntentConfig& {
    return c.intentMap["i" + std::to_string(intents % 5)];
  };
  const auto newGroup = [&] {
    lumen::TemplateGroupConfig g = blank;
    if ((flags & 16) != 0 && groups % 2 == 1)
      g.lists["a"].values = {Value{U"hall", std::nullopt, {}}};
    if (groups % 3 == 2) g.ignoreWhitespace = !c.options.ignoreWhitespace;
    intent().templates.push_back(std::move(g));
    ++groups;
  };
  newGroup();
  // Small templates: a sentence of many nested optional parts is walked
  // once for each way of matching nothing (2^n), which only the query's
  // budget bounds, and under the sanitizers one such query would outlast
  // the fuzzer's time limit.
  constexpr size_t kMostSentenceBytes = 64;
  constexpr size_t kMostSentenceGroups = 12;
  constexpr size_t kMostSentences = 12;
  lumen::WString sentence;
  size_t bytes = 0, opened = 0, sentences = 0;
  const auto endSentence = [&] {
    if (sentences++ < kMostSentences) intent().templates.back().sentences.push_back(sentence);
    sentence.clear();
    bytes = opened = 0;
  };
  const auto opens = [](uint8_t b) {
    if (b < 0x80) return size_t{b == '(' || b == '['};
    const std::u32string_view piece = kPieces[(b - 0x80) % kPieceCount];
    return static_cast<size_t>(std::count(piece.begin(), piece.end(), U'(') +
                               std::count(piece.begin(), piece.end(), U'['));
  };
  while (at < size && data[at] != 3) {
    const uint8_t b = data[at++];
    if (b > 2 && (bytes++ >= kMostSentenceBytes || (opened += opens(b)) > kMostSentenceGroups)) {
      continue;
    }
    if (b == 0) {
      endSentence();
    } else if (b == 1 || b == 2) {
      endSentence();
      if (b == 2) ++intents;
      newGroup();
    } else if (b >= 0x80) {
      sentence += kPieces[(b - 0x80) % kPieceCount];
    } else {
      sentence.push_back(b);
    }
  }
  endSentence();
  if ((flags & 64) != 0) {
    c.vocabMap["a"] = {U"kitchen", U"hall"};
    lumen::IntentConfig& rules = c.intentMap["i" + std::to_string((intents + 1) % 5)];
    rules.slots.push_back({"a", "a"});
    rules.regexRules = {U"<a> on", U"on"};
  }
  // The queries.
  std::string query;
  bool any = false;
  for (++at; at <= size; ++at) {
    if (at == size || data[at] == 3) {
      if (in.queries.size() < 4) in.queries.push_back(query);
      query.clear();
      any = true;
      if (at == size) break;
      continue;
    }
    query.push_back(static_cast<char>(data[at]));
  }
  if (!any) in.queries.push_back("light on");
  static const lumen::TemplateContext kContexts[] = {
      {}, {{"domain", "light"}}, {{"domain", "fan"}}, {{"room", "Kitchen"}, {"floor", "attic"}}};
  for (size_t q = 0; q < in.queries.size(); ++q) {
    in.contexts.push_back(kContexts[(contexts >> (2 * q)) & 3]);
  }
  return in;
}

// Separators, as a template space matches them.
bool IsSeparator(lumen::WChar ch) {
  return lumen::IsWhiteSpace(ch) || lumen::IsPunctuationSeparatorOrControl(ch);
}

// The reference's configuration: the run-time lists in place of the
// configuration's and every group's lists of the same name.
lumen::NluConfig WithRuntimeLists(lumen::NluConfig config, const lumen::TemplateListMap& runtime) {
  for (const auto& [name, list] : runtime) {
    config.lists[name] = list;
    for (auto& [key, intent] : config.intentMap) {
      for (lumen::TemplateGroupConfig& g : intent.templates) g.lists.erase(name);
    }
  }
  return config;
}

void RunTemplateInput(const uint8_t* data, size_t size) {
  const TemplateInput in = ReadTemplateInput(data, size);
  auto engine = std::make_shared<lumen::NluEngine>();
  engine->Init(in.config, in.runtime ? &*in.runtime : nullptr);
  size_t text = 0;
  for (const auto& [key, intent] : in.config.intentMap) {
    for (const lumen::TemplateGroupConfig& g : intent.templates) {
      for (const lumen::WString& sentence : g.sentences) text += sentence.size();
    }
  }
  // The reference expands what it is given: small templates and queries.
  std::optional<lumen::reference::ReferencePipeline> reference;
  if (text <= 160) {
    reference.emplace(in.runtime ? WithRuntimeLists(in.config, *in.runtime) : in.config,
                      lumen::reference::RegexBackend::kLayer,
                      lumen::reference::RuleCompilation::kOnce);
  }
  for (size_t q = 0; q < in.queries.size(); ++q) {
    const std::string& query = in.queries[q];
    const lumen::TemplateContext& context = in.contexts[q];
    int32_t code = 0;
    const lumen::IntentResult answer = engine->Process(query.c_str(), code, nullptr, &context);
    const NluResult r = lumen::ToNluResult(answer);
    CheckAnswer(in.config, query, r);
    int32_t again = 0;
    FUZZ_CHECK(SameResult(
        r, lumen::ToNluResult(engine->Process(query.c_str(), again, nullptr, &context))));
    if (code != 0) continue;
    // A template's slots: one per key, those with a place never starting
    // or ending with a separator (a percentage's final sign aside), those
    // without one with no canonical value.
    for (size_t i = 0; i < answer.slotDetails.size(); ++i) {
      const lumen::Tag& t = answer.slots[i];
      for (size_t j = 0; j < i; ++j) FUZZ_CHECK(answer.slots[j].name != t.name);
      if (!answer.slotDetails[i].placed) {
        FUZZ_CHECK(!answer.slotDetails[i].canonical.has_value());
        continue;
      }
      FUZZ_CHECK(!t.text.empty());
      FUZZ_CHECK(!IsSeparator(t.text.front()));
      FUZZ_CHECK(!IsSeparator(t.text.back()) || t.text.back() == U'%' || t.text.back() == U'％');
      if (answer.slotDetails[i].canonical) FUZZ_CHECK(IsUtf8(*answer.slotDetails[i].canonical));
    }
    if (!reference || query.size() > 40) continue;
    std::vector<lumen::reference::Answer> allowed;
    try {
      allowed = reference->Answers(query, context);
    } catch (const lumen::reference::TooLarge&) {
      continue;
    }
    if (allowed.empty()) {
      FUZZ_CHECK(IsEmptyResult(r));
      continue;
    }
    const lumen::reference::Answer actual = lumen::reference::AnswerOf(answer);
    FUZZ_CHECK(std::find(allowed.begin(), allowed.end(), actual) != allowed.end());
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  lumen::fuzz::SilenceEngineOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0 && data[0] == 1) {
    RunTemplateInput(data, size);
    return 0;
  }
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\0');
  const std::string configText = input.substr(0, split);
  std::string query = split == std::string::npos ? std::string() : input.substr(split + 1);
  uint8_t optionBits = 0;
  uint8_t moreBits = 0;
  if (const size_t end = query.find('\0'); end != std::string::npos) {
    if (end + 1 < query.size()) optionBits = static_cast<uint8_t>(query[end + 1]);
    if (end + 2 < query.size()) moreBits = static_cast<uint8_t>(query[end + 2]);
    query.resize(end);
  }

  const lumen::NluConfigPtr parsed = lumen::ParseConfigJson(configText);
  if (!parsed) {
    FUZZ_CHECK(IsEmptyResult(lumen::ProcessQueryWith(nullptr, query)));
    return 0;
  }
  lumen::NluConfig* config = parsed.get();
  config->options.trimPunctuation |= (optionBits & 1) != 0;
  config->options.collapseWhitespace |= (optionBits & 2) != 0;
  config->options.caseInsensitive |= (optionBits & 4) != 0;
  config->options.matchWithoutTags |= (moreBits & 1) != 0;
  config->options.wholeWords |= (moreBits & 2) != 0;
  if ((moreBits & 4) != 0) {
    constexpr lumen::ValueKind kBuiltinKinds[] = {
        lumen::ValueKind::kNumber, lumen::ValueKind::kPercent, lumen::ValueKind::kDuration,
        lumen::ValueKind::kTime};
    config->builtins["n"] = kBuiltinKinds[(moreBits >> 3) & 3];
    for (auto& [key, intent] : config->intentMap) intent.slots.push_back({"n", "n"});
  }
  AddValues(*config, optionBits);
  const auto engine = lumen::BuildEngineFromConfig(*config);
  const NluResult first = lumen::ProcessQueryWith(engine.get(), query);
  CheckAnswer(*config, query, first);
  CheckCanonicalValues(*config, first);
  CheckReaders(query);
  // Searches over longer texts also stop at a time budget, so only short
  // queries must come out the same every time.
  if (query.size() <= 256) {
    FUZZ_CHECK(SameResult(first, lumen::ProcessQueryWith(engine.get(), query)));
  }
  const lumen::MatchOptions options = config->options;
  if (query.size() <= 256 && !options.caseInsensitive &&
      (options.trimPunctuation || options.collapseWhitespace) && OptionsLeaveAsItIs(query) &&
      (!options.collapseWhitespace || WordsLeftAsTheyAre(*config))) {
    // Only the two options are taken off; the others stay as they were.
    config->options.trimPunctuation = false;
    config->options.collapseWhitespace = false;
    const auto plain = lumen::BuildEngineFromConfig(*config);
    FUZZ_CHECK(SameResult(first, lumen::ProcessQueryWith(plain.get(), query)));
  }
  return 0;
}
