#include "reference/ReferencePipeline.h"

#include <algorithm>
#include <optional>
#include <regex>
#include <set>
#include <stdexcept>

#include "common/UnicodeProperties.h"
#include "common/Utf8.h"
#include "regex/CompiledRegex.h"
#include "values/ValueStretches.h"

namespace lumen::reference {

namespace {

std::wstring ToStd(WStringView s) { return std::wstring(s.begin(), s.end()); }
WString FromStd(const std::wstring& s) { return WString(s.begin(), s.end()); }

// Each run of White_Space as one U+0020, as collapseWhitespace reads words.
WString Collapse(WStringView text) {
  WString out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!IsWhiteSpace(text[i])) {
      out += text[i];
    } else if (i == 0 || !IsWhiteSpace(text[i - 1])) {
      out += U' ';
    }
  }
  return out;
}

// Variable expansion with the reference pattern itself.
WString Expand(WString text, const std::map<std::string, WString>& table) {
  static const std::wregex reference(L"\\$\\{(.*?)\\}");
  while (true) {
    std::wstring w = ToStd(text);
    std::wsmatch m;
    if (!std::regex_search(w, m, reference)) return text;
    auto it = table.find(WideToUtf8(FromStd(m[1].str())));
    if (it == table.end()) return WString();
    w.replace(static_cast<size_t>(m.position(0)), static_cast<size_t>(m.length(0)),
              ToStd(it->second));
    text = FromStd(w);
  }
}

}  // namespace

// One compiled vocabulary pattern in either backend.
struct ReferencePipeline::Patterns {
  struct Pattern {
    std::optional<regex::CompiledRegex> layer;
    std::optional<std::wregex> stdRegex;
  };
  std::map<std::string, std::vector<Pattern>> byName;
};

// Compiled rules by text; a rule that failed keeps its error.
struct ReferencePipeline::RuleMemo {
  struct Entry {
    std::optional<regex::CompiledRegex> layer;
    std::optional<std::wregex> stdRegex;
    std::string error;
  };
  std::map<WString, Entry> rules;
};

ReferencePipeline::ReferencePipeline(const NluConfig& config, RegexBackend backend,
                                     RuleCompilation rules)
    : config_(config),
      backend_(backend),
      rules_(rules),
      memo_(std::make_unique<RuleMemo>()),
      patterns_(std::make_unique<Patterns>()) {
  templates_ = std::make_unique<TemplateReference>(config_);
  // collapseWhitespace: each word with its runs of white space as one space.
  if (config_.options.collapseWhitespace) {
    for (auto& [name, words] : config_.vocabMap) {
      WordSet collapsed;
      for (WStringView word : words) collapsed.insert(Collapse(word));
      words = std::move(collapsed);
    }
  }
  ApplyCaseInsensitive();
  // Expansion: variables in order (first key wins), then every pattern; at
  // the first failure no pattern is compiled at all.
  std::map<std::string, WString> table;
  bool expanded = true;
  for (const VariableEntry& v : config_.variableEntrys) {
    WString value = Expand(v.value, table);
    if (value.empty()) {
      expanded = false;
      break;
    }
    table.emplace(v.key, value);
  }
  RegexVocabMap patterns = config_.regexVocabMap;
  for (auto& [name, list] : patterns) {
    for (WString& p : list) {
      if (!expanded) break;
      WString e = Expand(p, table);
      if (e.empty()) {
        expanded = false;
        break;
      }
      p = e;
    }
  }
  if (!expanded) return;
  // Compilation: a pattern that does not compile is left out.
  for (const auto& [name, list] : patterns) {
    auto& compiled = patterns_->byName[name];
    for (const WString& p : list) {
      Patterns::Pattern entry;
      try {
        if (backend_ == RegexBackend::kLayer) {
          entry.layer.emplace(regex::CompiledRegex::CompileEcmaScript(p, caseMatching_));
        } else {
          entry.stdRegex.emplace(ToStd(p));
        }
      } catch (const std::exception&) {
        continue;
      }
      compiled.push_back(std::move(entry));
    }
  }
}

ReferencePipeline::~ReferencePipeline() = default;

// The caseInsensitive option, as plainly as it reads: the words are folded
// once here and the query at every probe (the tag keeps the query's text);
// patterns and rules go through the layer's folded translation.
void ReferencePipeline::ApplyCaseInsensitive() {
  if (!config_.options.caseInsensitive) return;
  caseMatching_ = regex::CaseMatching::kFolded;
  for (auto& [name, words] : config_.vocabMap) {
    WordSet folded;
    for (WStringView word : words) folded.insert(regex::FoldText(word));
    words = std::move(folded);
  }
}

namespace {

// wholeWords, as it reads: whether w[i] is a character of a word.
bool InWord(const WString& w, size_t i) {
  const WChar c = w[i];
  if (c == U'\'' || c == U'\u2019') {
    return i > 0 && i + 1 < w.size() && IsWordLetter(w[i - 1]) && IsWordLetter(w[i + 1]);
  }
  return IsWordCharacter(c);
}

// A word boundary before w[i]: at the ends, or not between two word
// characters.
bool Boundary(const WString& w, size_t i) {
  return i == 0 || i == w.size() || !InWord(w, i - 1) || !InWord(w, i);
}

}  // namespace

WString ReferencePipeline::Probe(WStringView text) const {
  WString probe(text);
  if (config_.options.collapseWhitespace) probe = Collapse(probe);
  return caseMatching_ == regex::CaseMatching::kFolded ? regex::FoldText(probe) : probe;
}

bool ReferencePipeline::Tag(const std::string& query, std::vector<lumen::Tag>* tags) const {
  try {
    const WString w = Utf8ToWide(query.c_str());
    tags->clear();
    const bool collapse = config_.options.collapseWhitespace;
    // With collapseWhitespace a stretch takes a run of white space whole.
    auto insideRun = [&](size_t i) {
      return collapse && i > 0 && i < w.size() && IsWhiteSpace(w[i - 1]) && IsWhiteSpace(w[i]);
    };
    for (const auto& [name, words] : config_.vocabMap) {
      // Collapsed, a word stands for stretches of any length.
      size_t longest = collapse ? w.size() : 0;
      for (WStringView word : words) longest = std::max(longest, word.size());
      for (size_t s = 0; s < w.size(); ++s) {
        for (size_t k = 1; k <= longest && s + k <= w.size(); ++k) {
          if (config_.options.wholeWords && (!Boundary(w, s) || !Boundary(w, s + k))) continue;
          if (insideRun(s) || insideRun(s + k)) continue;
          if (words.count(Probe(WStringView(w).substr(s, k)))) {
            tags->push_back(lumen::Tag{name, w.substr(s, k), static_cast<uint32_t>(s),
                                       static_cast<int32_t>(k)});
          }
        }
      }
    }
    for (const auto& [name, list] : patterns_->byName) {
      for (const Patterns::Pattern& p : list) {
        size_t pos = 0;
        while (pos <= w.size()) {
          size_t start = 0;
          size_t end = 0;
          if (p.layer) {
            regex::MatchSpan span;
            if (!p.layer->Search(WStringView(w).substr(pos), &span)) break;
            start = span.start;
            end = span.end;
          } else {
            const std::wstring subject = ToStd(WStringView(w).substr(pos));
            std::wsmatch m;
            if (!std::regex_search(subject, m, *p.stdRegex)) break;
            start = static_cast<size_t>(m.position(0));
            end = start + static_cast<size_t>(m.length(0));
          }
          if (start == end) {
            pos += start + 1;
            continue;
          }
          tags->push_back(lumen::Tag{name, w.substr(pos + start, end - start),
                                     static_cast<uint32_t>(pos + start),
                                     static_cast<int32_t>(end - start)});
          pos += end;
        }
      }
    }
    // The builtins: the stretches the value readers read, from the tagger's
    // own finder (its cut into pieces is the definition).
    for (const auto& [name, kind] : config_.builtins) {
      QueryBudget budget;
      std::vector<ValueStretch> found;
      FindValueStretches(w, kind, budget, found);
      for (const ValueStretch& f : found) {
        tags->push_back(
            lumen::Tag{name, w.substr(f.start, f.length), f.start, static_cast<int32_t>(f.length)});
      }
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

namespace {

struct TagLess {
  bool operator()(const std::vector<lumen::Tag>& a, const std::vector<lumen::Tag>& b) const {
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
      if (a[i].name != b[i].name) return a[i].name < b[i].name;
      if (a[i].text != b[i].text) return a[i].text < b[i].text;
    }
    return a.size() < b.size();
  }
};
using Combinations = std::set<std::vector<lumen::Tag>, TagLess>;

bool Follows(const lumen::Tag& l, const lumen::Tag& t) {
  return static_cast<uint32_t>(l.start + static_cast<uint32_t>(l.length) - 1u) < t.start;
}

bool Extend(const std::vector<lumen::Tag>& tags, const std::vector<lumen::Tag>& c,
            Combinations& next) {
  if (c.empty() || tags.empty()) return true;
  int count = 0;
  for (const lumen::Tag& t : tags) {
    if (Follows(c.back(), t)) {
      auto longer = c;
      longer.push_back(t);
      next.insert(longer);
      ++count;
    }
  }
  return count == 0;
}

Combinations BuildCombinations(const std::vector<lumen::Tag>& tags) {
  const size_t cap = 128;
  Combinations result, frontier;
  for (const lumen::Tag& t : tags) {
    frontier.insert({t});
    result.insert({t});
  }
  while (result.size() < cap) {
    Combinations next;
    bool done = true;
    for (const auto& c : frontier) {
      if (!Extend(tags, c, next)) done = false;
      if (result.size() + next.size() > cap) {
        done = true;
        break;
      }
    }
    frontier = next;
    for (const auto& c : frontier) result.insert(c);
    if (done) break;
  }
  return result;
}

WString Tagged(const WString& w, const std::vector<lumen::Tag>& tags) {
  if (tags.empty()) return w;
  WString out;
  int64_t p = 0;
  for (const lumen::Tag& t : tags) {
    if (p < static_cast<int64_t>(t.start)) {
      out += w.substr(static_cast<size_t>(p),
                      t.start - static_cast<size_t>(p));  // throws past the end
    }
    out += U"<" + Utf8ToWide(t.name) + U">";
    p = static_cast<int64_t>(t.start) + t.length;
  }
  if (p > static_cast<int64_t>(w.size())) throw std::out_of_range("tag past the end");
  out += w.substr(static_cast<size_t>(p));
  return out;
}

// trimPunctuation and collapseWhitespace, as they read. The tagged query is
// a row of pieces: each character outside the tags, and each tag's
// placeholder. Trimming drops characters of P*, Z* or Cc from either end
// of the row until another character or a placeholder; collapsing writes
// each run of white-space characters (a run of pieces, never across a
// placeholder) as one space.
WString TaggedWithOptions(const WString& w, const std::vector<lumen::Tag>& tags,
                          const MatchOptions& options) {
  struct Piece {
    bool placeholder;
    WChar c;
    WString name;
  };
  std::vector<Piece> row;
  size_t p = 0;
  for (const lumen::Tag& t : tags) {
    for (; p < t.start; ++p) row.push_back(Piece{false, w.at(p), {}});
    row.push_back(Piece{true, 0, Utf8ToWide(t.name)});
    p = t.start + static_cast<size_t>(t.length);
  }
  for (; p < w.size(); ++p) row.push_back(Piece{false, w[p], {}});
  if (options.trimPunctuation) {
    auto mark = [](const Piece& piece) {
      return !piece.placeholder && IsPunctuationSeparatorOrControl(piece.c);
    };
    while (!row.empty() && mark(row.front())) row.erase(row.begin());
    while (!row.empty() && mark(row.back())) row.pop_back();
  }
  WString out;
  for (size_t i = 0; i < row.size(); ++i) {
    const bool space = !row[i].placeholder && IsWhiteSpace(row[i].c);
    if (options.collapseWhitespace && space) {
      const bool runGoesOn = i > 0 && !row[i - 1].placeholder && IsWhiteSpace(row[i - 1].c);
      if (!runGoesOn) out += U' ';
      continue;
    }
    out += row[i].placeholder ? U"<" + row[i].name + U">" : WString(1, row[i].c);
  }
  return out;
}

}  // namespace

bool ReferencePipeline::RuleMatches(const WString& text, const WString& rule) const {
  if (rules_ == RuleCompilation::kEveryTest) {
    if (backend_ == RegexBackend::kLayer) {
      return regex::CompiledRegex::CompileExtendedFullMatch(rule, caseMatching_).FullMatch(text);
    }
    const std::wregex re(ToStd(rule), std::regex_constants::extended);
    return std::regex_match(ToStd(text), re);
  }
  auto [it, inserted] = memo_->rules.try_emplace(rule);
  RuleMemo::Entry& entry = it->second;
  if (inserted) {
    try {
      if (backend_ == RegexBackend::kLayer) {
        entry.layer.emplace(regex::CompiledRegex::CompileExtendedFullMatch(rule, caseMatching_));
      } else {
        entry.stdRegex.emplace(ToStd(rule), std::regex_constants::extended);
      }
    } catch (const std::exception& e) {
      entry.error = e.what();
    }
  }
  if (!entry.layer && !entry.stdRegex) throw std::runtime_error(entry.error);
  if (entry.layer) return entry.layer->FullMatch(text);
  return std::regex_match(ToStd(text), *entry.stdRegex);
}

bool ReferencePipeline::RuleAnswer(const std::string& query, IntentResult* out) const {
  std::vector<lumen::Tag> tags;
  if (!Tag(query, &tags)) return false;
  std::vector<IntentResult> candidates;
  WString w;
  try {
    w = Utf8ToWide(query.c_str());
    std::stable_sort(tags.begin(), tags.end(), [](const lumen::Tag& a, const lumen::Tag& b) {
      return a.start != b.start ? a.start < b.start : a.length < b.length;
    });
    std::vector<std::vector<lumen::Tag>> combinations;
    for (const auto& c : BuildCombinations(tags)) combinations.push_back(c);
    // matchWithoutTags: the combination without tags, after the others.
    if (config_.options.matchWithoutTags) combinations.emplace_back();
    for (const auto& combination : combinations) {
      for (const auto& [key, intent] : config_.intentMap) {
        bool fits = true;
        for (const lumen::Tag& t : combination) {
          bool found = false;
          for (const SlotConfig& s : intent.slots) found = found || s.tag == t.name;
          fits = fits && found;
        }
        if (!fits) continue;
        const WString tagged = config_.options.trimPunctuation || config_.options.collapseWhitespace
                                   ? TaggedWithOptions(w, combination, config_.options)
                                   : Tagged(w, combination);
        for (const WString& rule : intent.regexRules) {
          if (RuleMatches(tagged, rule)) {
            candidates.push_back(IntentResult{0, key, w, combination, {}, {}});
            break;
          }
        }
      }
    }
  } catch (const std::exception&) {
    return false;
  }
  IntentResult& answer = *out;
  if (candidates.empty()) {
    answer = IntentResult{0, "unknown", w, {}, {}, {}};
  } else {
    std::vector<size_t> order(candidates.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    auto coverage = [&](size_t i) {
      int32_t c = 0;
      for (const lumen::Tag& t : candidates[i].slots) c += t.length;
      return c;
    };
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      // Without slots below every candidate with slots.
      const bool noneA = candidates[a].slots.empty();
      const bool noneB = candidates[b].slots.empty();
      if (noneA != noneB) return noneB;
      if (coverage(a) != coverage(b)) return coverage(a) > coverage(b);
      return candidates[a].slots.size() < candidates[b].slots.size();
    });
    answer = candidates[order.front()];
  }
  return true;
}

namespace {

NluResult ToResult(int64_t version, const std::string& intent, const WString& query,
                   const std::vector<AnswerSlot>& slots) {
  NluResult r;
  r.version = version;
  r.intent = intent;
  r.query = WideToUtf8(query);
  for (const AnswerSlot& s : slots) r.slots.push_back(NluSlot{s.key, s.value, s.start, s.length});
  return r;
}

}  // namespace

std::vector<Answer> ReferencePipeline::Answers(const std::string& query,
                                               const TemplateContext& context) const {
  IntentResult rules;
  if (!RuleAnswer(query, &rules)) return {};
  const auto ruleAnswer = [&] {
    Answer a;
    a.intent = rules.intent;
    for (const lumen::Tag& t : rules.slots) {
      a.slots.push_back(AnswerSlot{t.name, WideToUtf8(t.text), std::nullopt,
                                   static_cast<int64_t>(t.start), t.length});
    }
    return std::vector<Answer>{a};
  };
  if (templates_->empty()) return ruleAnswer();
  const TemplateOutcome matched = templates_->Match(query, context);
  if (!matched.matched) return ruleAnswer();
  if (rules.intent != "unknown") {
    // The rules' answer weighed against the best template on the same
    // order: coverage, fewer wildcard characters, fewer slots, more
    // context tests; on a tie the intent first in key order, the template
    // on its own intent's. Each test below overrides the ones before it.
    int64_t coverage = 0;
    for (const lumen::Tag& t : rules.slots) coverage += t.length;
    const TemplateScore& s = matched.score;
    const size_t slots = rules.slots.size();
    // A rule's candidate has no wildcard and passed no context test.
    bool templateAbove = matched.answers.front().intent <= rules.intent;
    if (s.contextTests != 0) templateAbove = true;
    if (s.slots != slots) templateAbove = s.slots < slots;
    if (s.wildcardCharacters != 0) templateAbove = false;
    if (s.coverage != coverage) templateAbove = s.coverage > coverage;
    if (!templateAbove) return ruleAnswer();
  }
  return matched.answers;
}

NluResult ReferencePipeline::Process(const std::string& query) const {
  IntentResult answer;
  if (templates_->empty()) {
    if (!RuleAnswer(query, &answer)) return NluResult();
  } else {
    const std::vector<Answer> answers = Answers(query, {});
    if (answers.empty()) return NluResult();
    return ToResult(config_.version, answers.front().intent, Utf8ToWide(query.c_str()),
                    answers.front().slots);
  }
  NluResult r;
  r.version = config_.version;
  r.intent = answer.intent;
  r.query = WideToUtf8(answer.query);
  for (const lumen::Tag& t : answer.slots) {
    r.slots.push_back(NluSlot{t.name, WideToUtf8(t.text), static_cast<int64_t>(t.start),
                              static_cast<int64_t>(t.length)});
  }
  return r;
}

}  // namespace lumen::reference
