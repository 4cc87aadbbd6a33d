#include "regex/RuleFacts.h"

#include <algorithm>
#include <utility>

#include "regex/BuildBudget.h"

namespace lumen::regex {

namespace {

// True when clauses already hold everything clause asks for: the same
// clause, or for one stretch, a one-stretch clause that contains it.
bool Implied(const StretchConjunction& clauses, const StretchClause& clause) {
  BuildBudget::Charge(1 + clauses.size());
  return std::any_of(clauses.begin(), clauses.end(), [&](const StretchClause& held) {
    if (held == clause) return true;
    return clause.size() == 1 && held.size() == 1 &&
           held.front().find(clause.front()) != WString::npos;
  });
}

void AddClause(StretchClause clause, StretchConjunction* clauses) {
  if (!Implied(*clauses, clause)) clauses->push_back(std::move(clause));
}

void AddStretch(const WString& stretch, StretchConjunction* clauses) {
  if (!stretch.empty()) AddClause(StretchClause{stretch}, clauses);
}

// The most selective clause of a conjunction: the one whose shortest
// stretch is longest (the first of equals).
const StretchClause& BestClause(const StretchConjunction& clauses) {
  const StretchClause* best = &clauses.front();
  size_t bestShortest = ShortestStretch(*best);
  for (const StretchClause& clause : clauses) {
    const size_t shortest = ShortestStretch(clause);
    if (shortest > bestShortest) {
      best = &clause;
      bestShortest = shortest;
    }
  }
  return *best;
}

// One conjunction that every alternative implies: theirs when there is
// one, else one clause of each alternative's most selective stretches.
void JoinBest(const StretchConjunction& clauses, JoinedClause* joined) {
  for (const WString& stretch : BestClause(clauses)) joined->Add(stretch);
}

StretchConjunction Collapse(RequiredStretches alternatives) {
  if (alternatives.empty()) return {};
  if (alternatives.size() == 1) return std::move(alternatives.front());
  JoinedClause joined;
  for (const StretchConjunction& clauses : alternatives) JoinBest(clauses, &joined);
  return {joined.Take()};
}

// Everything a piece's matches hold, head and tail included.
RequiredStretches Requirement(const PieceFacts& piece) {
  BuildBudget::Charge(1 + piece.required.size());
  if (piece.exact) {
    if (piece.head.empty()) return {};
    return {{{piece.head}}};
  }
  RequiredStretches required = piece.required;
  if (required.empty() && (!piece.head.empty() || !piece.tail.empty())) required.emplace_back();
  for (StretchConjunction& clauses : required) {
    AddStretch(piece.head, &clauses);
    AddStretch(piece.tail, &clauses);
  }
  return required;
}

void AddFirst(const PieceFacts& from, PieceFacts* to) {
  BuildBudget::Charge(1 + from.first.size());
  if (from.exact) {
    if (!from.head.empty()) to->first.push_back(from.head.front());
    return;
  }
  to->anyFirst = to->anyFirst || from.anyFirst;
  to->first.insert(to->first.end(), from.first.begin(), from.first.end());
}

// An exact piece keeps its first character in head only.
void MakeInexact(PieceFacts* piece) {
  if (!piece->exact) return;
  piece->exact = false;
  if (!piece->head.empty()) piece->first.push_back(piece->head.front());
}

}  // namespace

void JoinedClause::Add(const WString& stretch) {
  BuildBudget::Charge(1 + stretch.size());
  clause_.push_back(stretch);
  if (!seen_.insert(clause_.size() - 1).second) clause_.pop_back();
}

size_t ShortestStretch(const StretchClause& clause) {
  size_t shortest = SIZE_MAX;
  for (const WString& stretch : clause) shortest = std::min(shortest, stretch.size());
  return shortest;
}

PieceFacts PieceFacts::Exactly(WString text) {
  PieceFacts piece;
  piece.nullable = text.empty();
  piece.head = std::move(text);
  return piece;
}

PieceFacts PieceFacts::AnyCharacter() {
  PieceFacts piece;
  piece.exact = false;
  piece.anyFirst = true;
  piece.nullable = false;
  return piece;
}

PieceFacts PieceFacts::Assertion() {
  PieceFacts piece;
  piece.exact = false;
  return piece;
}

void PieceFacts::Repeat(int64_t min, int64_t max) {
  if (max == 0) {
    *this = Exactly(WString());
  } else if (min == 0) {
    // May match the empty text: nothing is required any more.
    MakeInexact(this);
    head.clear();
    tail.clear();
    required.clear();
    nullable = true;
  } else if (exact && !(min == 1 && max == 1)) {
    // At least one copy: a match starts and ends with the text.
    MakeInexact(this);
    tail = head;
  }
}

void SequenceFacts::Append(PieceFacts piece) {
  ++pieces_;
  if (pieces_ == 1) {
    only_ = std::move(piece);
    return;
  }
  if (pieces_ == 2) Fold(std::move(only_));
  Fold(std::move(piece));
}

// Adjacent literal text joins into one stretch: a run of exact pieces, with
// the head of the piece after it and the tail of the piece before it.
void SequenceFacts::Fold(PieceFacts piece) {
  if (piece.exact && sequence_.exact) {
    sequence_.head += piece.head;
    sequence_.nullable = sequence_.head.empty();
    return;
  }
  if (sequence_.exact) {
    MakeInexact(&sequence_);
    run_ = sequence_.head;
    sequence_.head += piece.head;
  }
  if (sequence_.nullable) {
    // Only while everything before may be empty does this piece start the
    // match.
    AddFirst(piece, &sequence_);
    sequence_.nullable = piece.nullable;
  }
  if (piece.exact) {
    run_ += piece.head;
    return;
  }
  run_ += piece.head;
  AddStretch(run_, &clauses_);
  run_ = std::move(piece.tail);
  for (StretchClause& clause : Collapse(std::move(piece.required))) {
    AddClause(std::move(clause), &clauses_);
  }
}

PieceFacts SequenceFacts::Finish() {
  if (pieces_ == 0) return PieceFacts::Exactly(WString());
  if (pieces_ == 1) return std::move(only_);
  if (!sequence_.exact) {
    sequence_.tail = std::move(run_);
    if (!clauses_.empty()) sequence_.required = {std::move(clauses_)};
  }
  return std::move(sequence_);
}

void AlternationFacts::Add(PieceFacts alternative) {
  ++count_;
  if (count_ == 1) {
    group_ = std::move(alternative);
    return;
  }
  if (count_ == 2) {
    // From one alternative to an alternation: what the first holds now
    // stands beside the others.
    RequiredStretches first = Requirement(group_);
    unknown_ = first.empty();
    MakeInexact(&group_);
    group_.head.clear();
    group_.tail.clear();
    group_.required = std::move(first);
  }
  AddFirst(alternative, &group_);
  group_.nullable = group_.nullable || alternative.nullable;
  if (unknown_) return;
  RequiredStretches required = Requirement(alternative);
  if (required.empty()) {
    unknown_ = true;
    group_.required.clear();
    joined_.reset();
    return;
  }
  if (joined_) {
    for (const StretchConjunction& clauses : required) JoinBest(clauses, joined_.get());
    return;
  }
  for (StretchConjunction& clauses : required) group_.required.push_back(std::move(clauses));
  if (group_.required.size() > kMaxRequiredAlternatives) {
    // From here on every alternative joins the one clause (as Collapse
    // would join them all at the end).
    joined_ = std::make_unique<JoinedClause>();
    for (const StretchConjunction& clauses : group_.required) JoinBest(clauses, joined_.get());
    group_.required.clear();
  }
}

PieceFacts AlternationFacts::Finish() {
  if (joined_) {
    group_.required = {{joined_->Take()}};
    joined_.reset();
  }
  return std::move(group_);
}

RuleSummary Summarize(PieceFacts rule) {
  RuleSummary summary;
  if (rule.exact) {
    summary.anyFirst = false;
    if (!rule.head.empty()) summary.firstChars.push_back(rule.head.front());
    summary.nullable = rule.head.empty();
    summary.literalText = std::move(rule.head);
    return summary;  // the text says everything; nothing else is required
  }
  summary.anyFirst = rule.anyFirst;
  if (!rule.anyFirst) {
    std::sort(rule.first.begin(), rule.first.end());
    rule.first.erase(std::unique(rule.first.begin(), rule.first.end()), rule.first.end());
    summary.firstChars = std::move(rule.first);
  }
  summary.nullable = rule.nullable;
  summary.required = Requirement(rule);
  for (StretchConjunction& clauses : summary.required) {
    std::stable_sort(clauses.begin(), clauses.end(), [](const auto& a, const auto& b) {
      return ShortestStretch(a) > ShortestStretch(b);
    });
  }
  return summary;
}

}  // namespace lumen::regex
