// The rules of one intent, asked as one question: does some rule match the
// whole tagged query?
//
// The plain loop tests the rules in list order and stops at the first
// match; a bad rule it reaches raises. AnyMatches gives the same answer and
// raises the same error, with far less work:
//  - rules that can match only one text (literalText) are one hash lookup,
//    which yields the first literal rule that matches, at index L;
//  - the other rules that compile, up to the first bad one (index B), are
//    joined into a few alternations and run as single anchored matches;
//    only the rules whose possible first characters (RuleSummary) admit the
//    text's first character take part, one joined set per character;
//  - of those, the rules whose required stretches the text lacks cannot
//    match; when only a few are left they run alone, one by one, without
//    searching again for the stretches the filter has found.
// If L < B some rule at or before L matches, so the answer is yes. Else the
// joined rules before B decide; when none matches and B exists, the plain
// loop would now reach rule B, so its error is raised.
// A joined match that runs past the regex limits is re-run rule by rule, so
// a limit error is raised only where the plain loop raises it.
// Before any of that, when the caller knows which placeholders the text
// holds (a mask of tag names, BindPlaceholderNames), rules whose every
// match spells a placeholder the text lacks are out without a look at the
// text: when that leaves none, not even the stretches are looked for.
//
// Which rules compile is learnt the first time AnyMatches runs, under a
// lock (from what the engine's build checked, CachedRule::Check, or by
// compiling), and nothing is printed; each rule is compiled when a text
// first reaches it. Afterwards the set is read-only and safe for
// concurrent use.
#ifndef LUMEN_PARSER_INTENT_RULE_SET_H_
#define LUMEN_PARSER_INTENT_RULE_SET_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/WideString.h"
#include "parser/RuleCache.h"
#include "parser/StretchSet.h"
#include "regex/CompiledRegex.h"

namespace lumen {

class IntentRuleSet {
 public:
  // Numbers tag names (BindPlaceholderNames).
  using NameBits = std::function<uint64_t(WStringView)>;
  // Registers the stretches the rules require in stretches (shared by the
  // intents of one parser, built by the caller before the first match).
  // With bitOf, the placeholder names are bound now, as
  // BindPlaceholderNames(*bitOf) would bind them, and nothing is kept for a
  // later binding (which then does nothing).
  IntentRuleSet(std::vector<const CachedRule*> rules, StretchSet& stretches,
                const NameBits* bitOf = nullptr);
  // The same with a stretch set of its own, folded when the rules are.
  explicit IntentRuleSet(std::vector<const CachedRule*> rules,
                         regex::CaseMatching caseMatching = regex::CaseMatching::kExact);
  IntentRuleSet(const IntentRuleSet&) = delete;
  IntentRuleSet& operator=(const IntentRuleSet&) = delete;

  static constexpr uint32_t kNone = UINT32_MAX;

  // True when some rule matches the whole text. Throws what the first bad
  // rule the plain loop reaches throws (regex::RegexError), or a
  // regex::RegexLimitError from the rule whose match ran past the limits.
  bool AnyMatches(WStringView text) const;

  // The same; firstLiteral is FirstLiteralMatch(text) (callers that hold one table of
  // the literal rules of many intents look it up once per text); present
  // tells which stretches of the shared set occur in text, so that rules
  // lacking one are skipped.
  // names: the tag names (bits of BindPlaceholderNames) of the only
  // placeholders the text holds; kAnyNames when that is not known.
  static constexpr uint64_t kAnyNames = ~uint64_t{0};
  bool AnyMatches(WStringView text, uint32_t firstLiteral, StretchPresence& present,
                  uint64_t names = kAnyNames) const;

  // Numbers the tag names, for the names of AnyMatches: bitOf(name) is the
  // bit of a name (kAnyNames for a name that is not a tag's, which no text
  // then holds). Reads the placeholders "<name>" that every match of each
  // rule spells, from its required stretches. Only before the first
  // question; afterwards it does nothing, and every rule stays in.
  void BindPlaceholderNames(const NameBits& bitOf);

  // The stretch ids (of the shared set) each rule that is not literal
  // requires: per alternative, clauses of which a text must hold one
  // stretch each; empty for a rule with no filter (which may match any
  // text). Read by a caller that indexes many intents; only before the
  // first question.
  using RequiredStretches = std::vector<std::vector<std::vector<uint32_t>>>;
  template <typename Visit>
  void ForEachRequired(Visit&& visit) const {
    for (size_t i = 0; i < rules_.size(); ++i) {
      if (!rules_[i]->literalText()) visit(required_[i]);
    }
  }

  // Compiles what a question may need, as the first questions would: the
  // rules up to the first that does not compile. Raises and prints nothing.
  // For a background thread that prepares the engine.
  void WarmRules() const;
  // The same, and the joined rules of every first character (which only a
  // text that many rules may match needs).
  void Warm() const;

  // Index of the first literal rule whose text is text (under case folding:
  // whose LiteralKey is text's); kNone for none.
  uint32_t FirstLiteralMatch(WStringView text) const;

  const std::vector<const CachedRule*>& rules() const { return rules_; }

 private:
  // Stretch ids (of stretches_) of which a text must hold one.
  using IdClause = std::vector<uint32_t>;
  // Clauses a text must all hold.
  using IdConjunction = std::vector<IdClause>;
  // A rule's required stretches (RuleSummary::required) as ids: a text
  // must hold some alternative. Empty: no filter.
  using RequiredIds = std::vector<IdConjunction>;

  // Consecutive rules (all compile, none literal) tried as one pattern.
  struct Group {
    std::vector<const CachedRule*> members;
    std::optional<regex::CompiledRegex> joined;  // empty: test members one by one
  };

  // The rules that may match texts starting with one character (or the
  // empty text), joined when first used.
  struct Selection {
    std::vector<uint32_t> members;  // indices into goodRules, in rule order
    // Each member is listed under the stretches of its sentinel: a set of
    // stretches of which any match holds at least one (one clause from each
    // of its alternatives, the rarest). A text need only look at the
    // members listed under the stretches it holds, and at unguarded ones.
    // The guarded members by stretch id, read without a search: the ids
    // that guard some member are bits of a few 64-bit words (guardWords,
    // by word), and the id at bit b of a word is the (rank + number of
    // lower bits)-th guarding id, whose members are
    // guardMembers[guardBegin[k] .. guardBegin[k + 1]). A text's present
    // stretches are ANDed with these words, so ids that guard nothing here
    // cost nothing.
    struct GuardWord {
      uint32_t word;
      uint32_t rank;
      uint64_t bits;
    };
    std::vector<GuardWord> guardWords;
    std::vector<uint32_t> guardBegin;
    std::vector<uint32_t> guardMembers;
    std::vector<uint32_t> unguarded;
    // The distinct names masks of the members (GoodRule::names): a text
    // whose names cover none of them matches no member.
    std::vector<uint64_t> shapes;
    mutable std::atomic<bool> joined{false};
    mutable std::vector<Group> groups;
  };

  // A rule that compiles and is not literal, with its required stretches.
  struct GoodRule {
    const CachedRule* rule;
    RequiredIds required;
    uint64_t names;  // the tag names every match spells as placeholders
    // A text that Holds holds every stretch the rule's own required-literal
    // search looks for, so that search is left out (FilterHoldsLiterals).
    bool literalsHeld;
    bool Holds(const std::vector<uint64_t>& present) const;
    // The stretch ids of the sentinel; empty when the rule has none.
    IdClause Sentinel(const std::vector<uint32_t>& frequency) const;
  };
  void Guard(Selection& selection, const std::vector<IdClause>& sentinels) const;

  void Register(StretchSet& stretches, const NameBits* bitOf);
  // The names mask of a rule from its placeholder names (by alternative and
  // clause).
  static uint64_t NamesOf(const std::vector<std::vector<std::vector<WString>>>& names,
                          const NameBits& bitOf);
  std::vector<Group> JoinInGroups(const std::vector<uint32_t>& members) const;
  // The steps of Prepare, in order.
  void Prepare() const;
  void LearnWhichRulesCompile() const;
  void IndexByFirstCharacter() const;
  std::vector<uint32_t> StretchFrequency() const;
  void GuardSelections(const std::vector<uint32_t>& frequency) const;
  const Selection& Select(WStringView text) const;
  const std::vector<Group>& Groups(const Selection& selection) const;
  bool MatchesSome(const Selection& selection, WStringView text, StretchPresence& present) const;
  bool GroupMatches(const Group& group, WStringView text) const;

  std::vector<const CachedRule*> rules_;
  // The literal rules' keys (CachedRule::literalKey), sorted, each with
  // the index of the first literal rule with that key.
  std::vector<std::pair<WStringView, uint32_t>> literalIndex_;
  bool folded_ = false;  // the literal rules are case folded
  mutable std::atomic<bool> prepared_{false};
  // What Prepare learns, made then: an intent no text reaches costs none of
  // it.
  struct Prepared {
    uint32_t firstBad = kNone;  // index of the first rule that does not compile
    // Of the rules before firstBad: by first character (keys sorted, with
    // byChar alongside), for any other first character, for the empty text.
    std::vector<WChar> keys;
    std::vector<std::unique_ptr<Selection>> byChar;
    Selection otherChar;
    Selection emptyText;
    std::vector<GoodRule> goodRules;
  };
  mutable std::unique_ptr<Prepared> state_;   // set before prepared_
  std::unique_ptr<StretchSet> ownStretches_;  // null when the set is shared
  const StretchSet* stretches_;
  // Per rule, read at construction from its summary: the required
  // stretches as ids (moved into goodRules by Prepare).
  mutable std::vector<RequiredIds> required_;
  mutable std::vector<bool> literalsHeld_;  // per rule, GoodRule::literalsHeld
  // Per rule: the placeholder names of each required stretch, by
  // alternative and clause, as names every stretch of the clause spells
  // (read at construction); and, once bound, the names mask of the rule.
  // Like required_, released once Prepare moved them into goodRules.
  using NameClause = std::vector<WString>;
  mutable std::vector<std::vector<std::vector<NameClause>>> placeholderNames_;
  mutable std::vector<uint64_t> names_;
  bool namesBound_ = false;  // by the constructor: BindPlaceholderNames does nothing
};

}  // namespace lumen

#endif  // LUMEN_PARSER_INTENT_RULE_SET_H_
