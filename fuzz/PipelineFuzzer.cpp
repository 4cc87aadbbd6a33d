// The whole pipeline: a configuration and a query, both from the input (the
// configuration text up to the first zero byte, the query after it), built
// the way InitEngin builds (reader, then engine) and answered the way
// Process answers. A second zero byte ends the query; the byte after it
// turns matching options on, besides the configuration's own (bit 0
// trimPunctuation, bit 1 collapseWhitespace, bit 2 caseInsensitive).
// Besides never crashing, leaking or stalling, every answer must be well
// formed:
//  - a failed query is the empty result (version 0, nothing else);
//  - otherwise it carries the configuration's version and the query as
//    converted; "unknown" has no slots; any other intent is a configured
//    key, and its slots are tags that intent accepts, in position order,
//    without overlap, each the stretch of the query it claims to be;
//  - the same (short) query on the same engine gets the same answer;
//  - trimPunctuation and collapseWhitespace change nothing for a (short)
//    query they leave as it is: no punctuation, separator or control at
//    either end, no white space but single U+0020 characters.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "common/UnicodeProperties.h"
#include "common/Utf8.h"
#include "config/ConfigJsonReader.h"
#include "engine/BuildEngine.h"
#include "engine/QueryPipeline.h"
#include "fuzz/FuzzSupport.h"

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
    const lumen::WString text = wide->substr(static_cast<size_t>(slot.start),
                                             static_cast<size_t>(slot.length));
    FUZZ_CHECK(slot.value == lumen::WideToUtf8(text));
  }
}

// True when trimming and collapsing leave every tagged query of query as
// it is.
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
  for (size_t i = 0; i < wide.size(); ++i) {
    if (!lumen::IsWhiteSpace(wide[i])) continue;
    if (wide[i] != U' ' || (i + 1 < wide.size() && lumen::IsWhiteSpace(wide[i + 1]))) return false;
  }
  return true;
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
  if (const size_t end = query.find('\0'); end != std::string::npos) {
    if (end + 1 < query.size()) optionBits = static_cast<uint8_t>(query[end + 1]);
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
  const auto engine = lumen::BuildEngineFromConfig(*config);
  const NluResult first = lumen::ProcessQueryWith(engine.get(), query);
  CheckAnswer(*config, query, first);
  // Searches over longer texts also stop at a time budget, so only short
  // queries must come out the same every time.
  if (query.size() <= 256) {
    FUZZ_CHECK(SameResult(first, lumen::ProcessQueryWith(engine.get(), query)));
  }
  const lumen::MatchOptions options = config->options;
  if (query.size() <= 256 && !options.caseInsensitive &&
      (options.trimPunctuation || options.collapseWhitespace) && OptionsLeaveAsItIs(query)) {
    config->options = lumen::MatchOptions();
    const auto plain = lumen::BuildEngineFromConfig(*config);
    FUZZ_CHECK(SameResult(first, lumen::ProcessQueryWith(plain.get(), query)));
  }
  return 0;
}
