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
// corpus has some. Besides never crashing, leaking or stalling, every
// answer must be well formed:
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
    FUZZ_CHECK(r.intent == "unknown");  // a configured "unknown" answered by the fallback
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
bool SingleSpacesOnly(const lumen::WString& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (!lumen::IsWhiteSpace(text[i])) continue;
    if (text[i] != U' ' || (i + 1 < text.size() && lumen::IsWhiteSpace(text[i + 1]))) return false;
  }
  return true;
}

// collapseWhitespace rewrites no word of config.
bool WordsLeftAsTheyAre(const lumen::NluConfig& config) {
  for (const auto& [name, words] : config.vocabMap) {
    for (const lumen::WString& word : words) {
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
    for (const lumen::WString& word : words) {
      if ((bits & 64) != 0) {
        lumen::WString upper = word;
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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  lumen::fuzz::SilenceEngineOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
