#include "tagger/PatternFilter.h"

#include <algorithm>

namespace lumen {

namespace {

// The condition of a summary as stretch texts: alternatives of clauses.
// Empty when nothing is known: the pattern may match the empty text (and
// so anywhere), or neither its first characters nor any stretch are known.
regex::RequiredStretches Condition(const regex::RuleSummary& summary) {
  if (summary.nullable) return {};
  regex::RequiredStretches condition;
  if (summary.literalText) {
    condition.push_back({{*summary.literalText}});
  } else {
    condition = summary.required;
  }
  if (!summary.anyFirst) {
    // Every match starts with one of these; none at all: it never matches.
    // A clause whose every stretch holds one of them says as much already.
    regex::StretchClause first;
    for (WChar c : summary.firstChars) first.emplace_back(1, c);
    const auto covered = [&](const regex::StretchClause& clause) {
      return std::all_of(clause.begin(), clause.end(), [&](const WString& stretch) {
        return stretch.find_first_of(WStringView(summary.firstChars.data(),
                                                 summary.firstChars.size())) != WString::npos;
      });
    };
    if (condition.empty()) condition.emplace_back();
    for (regex::StretchConjunction& clauses : condition) {
      if (std::none_of(clauses.begin(), clauses.end(), covered)) clauses.push_back(first);
    }
  }
  return condition;
}

size_t TextSize(const regex::RequiredStretches& condition) {
  size_t size = 0;
  for (const regex::StretchConjunction& clauses : condition) {
    for (const regex::StretchClause& clause : clauses) {
      for (const WString& stretch : clause) size += stretch.size();
    }
  }
  return size;
}

}  // namespace

void PatternFilter::Add(const regex::RuleSummary* summary) {
  Pattern& pattern = patterns_.emplace_back();
  if (summary == nullptr) return;
  const regex::RequiredStretches condition = Condition(*summary);
  const size_t size = TextSize(condition);
  if (condition.empty() || size > kMaxStretchText - stretchText_) return;
  stretchText_ += size;
  pattern.filtered = true;
  pattern.alternatives.begin = static_cast<uint32_t>(alternatives_.size());
  for (const regex::StretchConjunction& clauses : condition) {
    Range& alternative = alternatives_.emplace_back();
    alternative.begin = static_cast<uint32_t>(keys_.size());
    for (const regex::StretchClause& clause : clauses) keys_.push_back(ClauseKey(clause));
    alternative.end = static_cast<uint32_t>(keys_.size());
  }
  pattern.alternatives.end = static_cast<uint32_t>(alternatives_.size());
}

uint32_t PatternFilter::ClauseKey(regex::StretchClause clause) {
  std::sort(clause.begin(), clause.end());
  clause.erase(std::unique(clause.begin(), clause.end()), clause.end());
  const auto [it, added] =
      clauseKeys_.try_emplace(std::move(clause), static_cast<uint32_t>(clauseKeys_.size()));
  if (added) {
    for (const WString& stretch : it->first) stretches_.Add(stretch, it->second);
  }
  clauseCount_ = clauseKeys_.size();
  return it->second;
}

void PatternFilter::Build() {
  stretches_.Build();
  clauseKeys_.clear();
}

size_t PatternFilter::filtered() const {
  return static_cast<size_t>(std::count_if(patterns_.begin(), patterns_.end(),
                                           [](const Pattern& p) { return p.filtered; }));
}

void PatternFilter::SearchEnds(WStringView query, std::vector<size_t>& reach,
                               std::vector<size_t>& ends) const {
  ends.assign(patterns_.size(), query.size() + 1);
  if (alternatives_.empty()) return;
  reach.assign(clauseCount_, 0);
  stretches_.LastStarts(query, reach);
  for (size_t k = 0; k < patterns_.size(); ++k) {
    if (patterns_[k].filtered) ends[k] = std::min(ends[k], End(patterns_[k], reach));
  }
}

size_t PatternFilter::End(const Pattern& pattern, const std::vector<size_t>& reach) const {
  size_t best = 0;
  for (uint32_t a = pattern.alternatives.begin; a < pattern.alternatives.end; ++a) {
    size_t all = SIZE_MAX;
    for (uint32_t c = alternatives_[a].begin; c < alternatives_[a].end; ++c) {
      all = std::min(all, reach[keys_[c]]);
    }
    best = std::max(best, all);
  }
  return best;
}

}  // namespace lumen
