#include "templates/TemplateProgram.h"

#include <algorithm>
#include <deque>
#include <iterator>
#include <map>
#include <numeric>
#include <set>
#include <stdexcept>
#include <tuple>

#include "common/Log.h"
#include "common/UnicodeProperties.h"
#include "common/Utf8.h"
#include "templates/TemplateSyntax.h"
#include "values/NumberReader.h"

namespace lumen::templates {

namespace {

using Kind = SyntaxNode::Kind;

// A sentence, rule or value that cannot be compiled: the reason.
struct CompileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Whether node can match nothing without a list, a rule or a space: a way
// of matching nothing that leaves no trace in the match.
bool MatchesNothingPlainly(const SyntaxNode& node) {
  switch (node.kind) {
    case Kind::kText: return node.text.empty();
    case Kind::kSequence:
      return std::all_of(node.children.begin(), node.children.end(), MatchesNothingPlainly);
    case Kind::kAlternatives:
      return std::any_of(node.children.begin(), node.children.end(), MatchesNothingPlainly);
    default: return false;
  }
}

// Takes out node's plain ways of matching nothing where its shape allows
// (alternatives, and a sequence of one part); what else it matches stays.
// False when nothing is left: node then matches no text at all.
bool DropPlainNothing(SyntaxNode& node) {
  if (node.kind == Kind::kSequence && node.children.size() == 1) {
    return DropPlainNothing(node.children[0]);
  }
  if (node.kind != Kind::kAlternatives)
    return !(node.kind == Kind::kSequence && node.children.empty());
  std::vector<SyntaxNode> kept;
  for (SyntaxNode& c : node.children) {
    if (!MatchesNothingPlainly(c) || DropPlainNothing(c)) kept.push_back(std::move(c));
  }
  node.children = std::move(kept);
  return !node.children.empty();
}

// An optional around what may already match nothing ([[a]], [a|],
// (|[a])) has several ways of matching nothing, all ending in the same
// state; a sentence of n such parts has 2^n ways through it, each walked.
// The ways after the first are taken out: every match, and the order in
// which the matches are found, stay as they were.
void KeepFirstWayOfNothing(SyntaxNode& node) {
  for (SyntaxNode& c : node.children) KeepFirstWayOfNothing(c);
  if (node.kind != Kind::kAlternatives) return;
  bool seen = false;
  std::vector<SyntaxNode> kept;
  for (SyntaxNode& c : node.children) {
    const bool nothing = MatchesNothingPlainly(c);
    if (!nothing || !seen || DropPlainNothing(c)) kept.push_back(std::move(c));
    seen = seen || nothing;
  }
  node.children = std::move(kept);
}

Decimal DecimalOf(const std::string& text, const char* what) {
  std::optional<Decimal> d = ReadNumber(Utf8ToWide(text));
  if (!d) throw CompileError(std::string("a range whose ") + what + " is not a number");
  return *d;
}

// How deep expansion rules may call each other, and the most instructions
// one sentence, rule or value may compile to (permutations inside
// permutations multiply).
constexpr size_t kMaxRuleNesting = 64;
constexpr uint32_t kMaxPieceInsts = 1u << 18;
// A sentence's filter: at most this many clauses, each of at most this many
// texts.
constexpr size_t kMostClauses = 16;
constexpr size_t kMostClauseTexts = 32;

// Where names are looked up: a group's lists and rules hide the root's.
struct Scope {
  int group = -1;  // -1: the root
  const TemplateGroupConfig* config = nullptr;
};

class Compiler {
 public:
  Compiler(const NluConfig& config, const TemplateListMap* runtime)
      : config_(config), runtime_(runtime) {
    rootLists_ = config.lists;
    if (runtime != nullptr) {
      for (const auto& [name, list] : *runtime) rootLists_[name] = list;
    }
    program_.contexts.emplace_back();
    program_.caseInsensitive = config.options.caseInsensitive;
  }

  Program Run() {
    for (const WString& word : config_.skipWords) program_.skipWords.push_back(Fold(word));
    std::sort(program_.skipWords.begin(), program_.skipWords.end(),
              [](const WString& a, const WString& b) { return a.size() > b.size(); });
    for (const auto& [key, intent] : config_.intentMap) {
      if (intent.templates.empty()) continue;
      const auto intentIndex = static_cast<uint32_t>(program_.intents.size());
      program_.intents.push_back(key);
      for (size_t g = 0; g < intent.templates.size(); ++g) {
        const TemplateGroupConfig& group = intent.templates[g];
        const int groupId = static_cast<int>(groupConfigs_.size());
        groupConfigs_.push_back(&group);
        const auto compiledGroup = static_cast<uint32_t>(program_.groups.size());
        CompiledGroup out;
        out.intent = intentIndex;
        out.index = static_cast<uint32_t>(g);
        out.slots = group.slots;
        out.requiresContext = group.requiresContext;
        out.excludesContext = group.excludesContext;
        out.response = group.response;
        out.ignoreWhitespace = group.ignoreWhitespace.value_or(config_.options.ignoreWhitespace);
        program_.groups.push_back(std::move(out));
        const Scope scope{groupId, &group};
        for (const WString& sentence : group.sentences) {
          try {
            std::vector<uint32_t> required;
            const uint32_t entry = CompileSentence(sentence, scope, required);
            program_.sentences.push_back(
                CompiledSentence{entry, compiledGroup, sentence, {}, true});
            required_.push_back(std::move(required));
          } catch (const CompileError& e) {
            LogErrorLine("templates: \"" + WideToUtf8(sentence) + "\" of intent " + key +
                         " left out: " + e.what());
          }
        }
      }
    }
    Flatten();
    return std::move(program_);
  }

 private:
  // The clauses and each sentence's, as the matcher reads them.
  void Flatten() {
    program_.clauseBegin.push_back(0);
    for (const std::vector<uint32_t>& clause : clauses_) {
      program_.clauseLiterals.insert(program_.clauseLiterals.end(), clause.begin(), clause.end());
      program_.clauseBegin.push_back(static_cast<uint32_t>(program_.clauseLiterals.size()));
    }
    program_.sentenceClauseBegin.push_back(0);
    for (const std::vector<uint32_t>& required : required_) {
      program_.sentenceClauses.insert(program_.sentenceClauses.end(), required.begin(),
                                      required.end());
      program_.sentenceClauseBegin.push_back(
          static_cast<uint32_t>(program_.sentenceClauses.size()));
    }
  }

  WString Fold(WStringView text) const {
    WString out(text);
    if (program_.caseInsensitive) {
      for (WChar& c : out) c = SimpleCaseFold(c);
    }
    return out;
  }

  uint32_t pc() const { return static_cast<uint32_t>(program_.insts.size()); }

  uint32_t SlotName(const std::string& name) {
    auto [it, added] = slotIds_.emplace(name, static_cast<uint32_t>(program_.slotNames.size()));
    if (added) program_.slotNames.push_back(name);
    return it->second;
  }

  static SyntaxNode Parse(WStringView text) {
    ParsedTemplate parsed = ParseTemplate(text);
    if (parsed.error) {
      throw CompileError("column " + std::to_string(parsed.error->offset + 1) + ": " +
                         parsed.error->message);
    }
    KeepFirstWayOfNothing(parsed.root);
    return std::move(parsed.root);
  }

  // --- name lookup ------------------------------------------------------

  const TemplateListConfig* GroupList(const Scope& scope, const std::string& name) const {
    if (scope.config == nullptr) return nullptr;
    if (runtime_ != nullptr && runtime_->count(name) != 0) return nullptr;
    auto it = scope.config->lists.find(name);
    return it == scope.config->lists.end() ? nullptr : &it->second;
  }

  const WString* GroupRule(const Scope& scope, const std::string& name) const {
    if (scope.config == nullptr) return nullptr;
    auto it = scope.config->expansionRules.find(name);
    return it == scope.config->expansionRules.end() ? nullptr : &it->second;
  }

  const WString* RootRule(const std::string& name) const {
    auto it = config_.expansionRules.find(name);
    return it == config_.expansionRules.end() ? nullptr : &it->second;
  }

  const TemplateListConfig* RootList(const std::string& name) const {
    auto it = rootLists_.find(name);
    return it == rootLists_.end() ? nullptr : &it->second;
  }

  // Every name a root rule or list reaches through root definitions
  // ("<name>" rules, "{name}" lists): whether a group's own definitions
  // change what it means.
  const std::set<std::string>& RootClosure(const std::string& key) {
    if (auto it = closures_.find(key); it != closures_.end()) return it->second;
    closures_[key];  // empty while in progress: a cycle ends here
    std::set<std::string> names;
    const auto add = [&](const SyntaxNode& root) {
      ForEachReference(root, [&](const SyntaxNode& ref) {
        names.insert(ref.kind == Kind::kRule ? "<" + ref.name + ">" : "{" + ref.name + "}");
      });
    };
    const std::string name = key.substr(1, key.size() - 2);
    if (key[0] == '<') {
      if (const WString* body = RootRule(name)) {
        ParsedTemplate parsed = ParseTemplate(*body);
        if (!parsed.error) add(parsed.root);
      }
    } else if (const TemplateListConfig* list = RootList(name)) {
      for (const ListValueConfig& v : list->values) {
        ParsedTemplate parsed = ParseTemplate(v.in);
        if (!parsed.error) add(parsed.root);
      }
    }
    std::set<std::string> all = names;
    if (++closureDepth_ <= kMaxRuleNesting) {
      for (const std::string& n : names) {
        const std::set<std::string>& sub = RootClosure(n);
        all.insert(sub.begin(), sub.end());
      }
    }
    --closureDepth_;
    std::set<std::string>& stored = closures_[key];
    stored = std::move(all);
    return stored;
  }

  // The scope a root definition is compiled in when scope refers to it: the
  // root's own, unless the group defines a name it reaches.
  Scope RootScopeFor(const std::string& key, const Scope& scope) {
    if (scope.config == nullptr) return scope;
    const TemplateGroupConfig& g = *scope.config;
    if (g.lists.empty() && g.expansionRules.empty()) return Scope{};
    for (const std::string& n : RootClosure(key)) {
      const std::string name = n.substr(1, n.size() - 2);
      if (n[0] == '<' ? GroupRule(scope, name) != nullptr : GroupList(scope, name) != nullptr) {
        return scope;
      }
    }
    return Scope{};
  }

  // --- resolution: what a tree refers to is compiled before the tree ------

  // One of these texts is in every match (folded).
  using Clause = std::vector<WString>;

  struct Resolved {
    uint32_t entry = 0;
    size_t path = 0;               // the longest path, in branching instructions
    std::vector<Clause> required;  // rules and lists: what every match holds
  };

  // The clauses that say most, best first: fewest texts, then the longest
  // shortest text; at most `most`.
  static std::vector<const Clause*> Ranked(const std::vector<Clause>& clauses, size_t most) {
    const auto shortest = [](const Clause& c) {
      size_t n = SIZE_MAX;
      for (const WString& t : c) n = std::min(n, t.size());
      return n;
    };
    std::vector<const Clause*> ranked;
    for (const Clause& c : clauses) ranked.push_back(&c);
    std::stable_sort(ranked.begin(), ranked.end(), [&](const Clause* a, const Clause* b) {
      if (a->size() != b->size()) return a->size() < b->size();
      return shortest(*a) > shortest(*b);
    });
    std::vector<const Clause*> distinct;
    for (const Clause* c : ranked) {
      if (distinct.size() == most) break;
      if (std::none_of(distinct.begin(), distinct.end(),
                       [&](const Clause* d) { return *d == *c; })) {
        distinct.push_back(c);
      }
    }
    return distinct;
  }

  // A rule's or list's clauses, as every use of it copies them: the best
  // kMostClauses, so that rules using rules cannot multiply them.
  static void KeepBest(std::vector<Clause>& clauses) {
    std::vector<Clause> kept;
    for (const Clause* c : Ranked(clauses, kMostClauses)) kept.push_back(*c);
    clauses = std::move(kept);
  }

  // What every match of one of several ways holds: clauses of one clause
  // from each way, for the few best clauses of each (so that a text all the
  // ways hold is found even when a commoner one ranks first in some); none
  // when a way holds none, and none too long to be worth testing.
  static void AnyOf(const std::vector<std::vector<Clause>>& ways, std::vector<Clause>& out) {
    if (ways.empty()) return;
    // Each way's best few, as many as keep the combinations at most 32.
    const size_t each = ways.size() <= 3 ? 3 : ways.size() <= 5 ? 2 : 1;
    std::vector<std::vector<const Clause*>> picks;
    for (const std::vector<Clause>& way : ways) {
      picks.push_back(Ranked(way, each));
      if (picks.back().empty()) return;
    }
    std::vector<size_t> at(picks.size(), 0);
    for (;;) {
      Clause any;
      for (size_t w = 0; w < picks.size(); ++w) {
        any.insert(any.end(), picks[w][at[w]]->begin(), picks[w][at[w]]->end());
      }
      std::sort(any.begin(), any.end());
      any.erase(std::unique(any.begin(), any.end()), any.end());
      if (!any.empty() && any.size() <= kMostClauseTexts) out.push_back(std::move(any));
      size_t w = 0;
      while (w < picks.size() && ++at[w] == picks[w].size()) at[w++] = 0;
      if (w == picks.size()) return;
    }
  }

  // What every match of node holds: its own text, that of what it must go
  // through, and one of the texts of its alternatives or list values.
  void Required(const SyntaxNode& node, const Scope& scope, std::vector<Clause>& out) {
    switch (node.kind) {
      case Kind::kText: out.push_back(Clause{Fold(node.text)}); return;
      case Kind::kRule: {
        const Resolved& r = ResolveRule(node.name, scope);
        out.insert(out.end(), r.required.begin(), r.required.end());
        return;
      }
      case Kind::kList: {
        const Resolved& r = ResolveList(node.name, scope);
        out.insert(out.end(), r.required.begin(), r.required.end());
        return;
      }
      case Kind::kSequence:
      case Kind::kPermutation:
        for (const SyntaxNode& c : node.children) Required(c, scope, out);
        return;
      case Kind::kAlternatives: {
        if (node.children.size() == 1) {
          Required(node.children[0], scope, out);
          return;
        }
        std::vector<std::vector<Clause>> ways(node.children.size());
        for (size_t i = 0; i < node.children.size(); ++i) {
          Required(node.children[i], scope, ways[i]);
        }
        AnyOf(ways, out);
        return;
      }
      case Kind::kSpace: return;
    }
  }

  // Where a reference finds what it names: the group's own definition
  // (own), else the root's (root), compiled in the scope RootScopeFor
  // gives it.
  template <typename Definition>
  struct Found {
    const Definition* definition = nullptr;
    Scope where;
  };

  // reference is the name as a template writes it ("<name>", "{name}");
  // neither definition is an error, "unknown <what> <reference>".
  template <typename Definition>
  Found<Definition> Lookup(const std::string& reference, const Scope& scope, const Definition* own,
                           const Definition* root, const char* what) {
    if (own != nullptr) return {own, scope};
    if (root == nullptr) throw CompileError(std::string("unknown ") + what + " " + reference);
    return {root, RootScopeFor(reference, scope)};
  }

  // last: the rule ends its sentence, so a range at its own end takes a
  // '%' or "percent" (such a call has a piece of its own).
  const Resolved& ResolveRule(const std::string& name, const Scope& scope, bool last = false) {
    const auto [body, where] =
        Lookup("<" + name + ">", scope, GroupRule(scope, name), RootRule(name), "expansion rule");
    const auto key = std::make_tuple(where.group, name, last);
    if (auto it = rules_.find(key); it != rules_.end()) return it->second;
    const std::string mark = "<" + name + ">@" + std::to_string(where.group);
    if (!inProgress_.insert(mark).second) {
      throw CompileError("expansion rule <" + name + "> refers to itself");
    }
    if (inProgress_.size() > kMaxRuleNesting) {
      inProgress_.erase(mark);
      throw CompileError("expansion rules nested more than " + std::to_string(kMaxRuleNesting) +
                         " deep");
    }
    try {
      const SyntaxNode root = Parse(*body);
      const size_t path = Prepare(root, where, false, last);
      Resolved r{0, path, {}};
      Required(root, where, r.required);  // may compile the rules it calls
      KeepBest(r.required);
      r.entry = pc();
      EmitPiece(root, where, last);
      inProgress_.erase(mark);
      return rules_[key] = std::move(r);
    } catch (...) {
      inProgress_.erase(mark);
      throw;
    }
  }

  const Resolved& ResolveList(const std::string& name, const Scope& scope) {
    const auto [list, where] =
        Lookup("{" + name + "}", scope, GroupList(scope, name), RootList(name), "list");
    const auto key = std::make_pair(where.group, name);
    if (auto it = lists_.find(key); it != lists_.end()) return it->second;
    CompiledList out;
    out.name = name;
    out.kind = list->kind;
    size_t path = 0;
    if (list->kind == TemplateListConfig::Kind::kRange) {
      const RangeConfig& r = list->range;
      out.range.from = DecimalOf(r.from, "from");
      out.range.to = DecimalOf(r.to, "to");
      out.range.step = DecimalOf(r.step, "step");
      out.range.multiplier = DecimalOf(r.multiplier, "multiplier");
      out.range.fractions = r.fractions;
      out.range.percentage = r.type == "percentage";
      if (out.range.step.IsZero() || out.range.step.negative()) {
        throw CompileError("a range whose step is not positive");
      }
    }
    std::vector<std::vector<Clause>> ways;
    for (const ListValueConfig& value : list->values) {
      const SyntaxNode root = Parse(value.in);
      ForEachReference(root, [&](const SyntaxNode& ref) {
        if (ref.kind == Kind::kList) throw CompileError("a list inside a value of {" + name + "}");
      });
      path = std::max(path, Prepare(root, where, false));
      CompiledValue v;
      v.entry = pc();
      v.out = value.out;
      if (!value.context.empty()) {
        v.context = static_cast<uint32_t>(program_.contexts.size());
        program_.contexts.push_back(value.context);
      }
      EmitPiece(root, where, false);
      out.values.push_back(std::move(v));
      ways.emplace_back();
      Required(root, where, ways.back());
    }
    Resolved r{static_cast<uint32_t>(program_.lists.size()), path, {}};
    if (!ways.empty()) AnyOf(ways, r.required);
    KeepBest(r.required);
    program_.lists.push_back(std::move(out));
    return lists_[key] = std::move(r);
  }

  // Compiles what node refers to (each rule as Emit will call it, last as
  // Emit has it); returns node's longest path.
  size_t Prepare(const SyntaxNode& node, const Scope& scope, bool inValue, bool last = false) {
    switch (node.kind) {
      case Kind::kText: return 0;
      case Kind::kSpace: return 1;
      case Kind::kRule: return 1 + ResolveRule(node.name, scope, last).path;
      case Kind::kList:
        if (inValue) throw CompileError("a list inside a list value");
        return 1 + ResolveList(node.name, scope).path;
      case Kind::kSequence: {
        size_t sum = 0;
        for (size_t i = 0; i < node.children.size(); ++i) {
          sum += Prepare(node.children[i], scope, inValue, EndsSequence(node, i, last));
        }
        return sum;
      }
      case Kind::kAlternatives: {
        size_t most = 0;
        for (const SyntaxNode& c : node.children) {
          most = std::max(most, Prepare(c, scope, inValue, last));
        }
        return most + node.children.size();
      }
      case Kind::kPermutation: {
        size_t sum = 0;
        for (const SyntaxNode& c : node.children) sum += Prepare(c, scope, inValue) + 1;
        return sum + 1 + node.children.size();
      }
    }
    return 0;
  }

  // Whether child i of a sequence that ends its sentence (last) ends it too:
  // nothing but spaces follows it.
  static bool EndsSequence(const SyntaxNode& sequence, size_t i, bool last) {
    for (size_t j = i + 1; last && j < sequence.children.size(); ++j) {
      last = sequence.children[j].kind == Kind::kSpace;
    }
    return last;
  }

  // --- emission ---------------------------------------------------------

  // One of several pieces: a split before each but the last, a jump after
  // each but the last to the end of them all.
  template <typename EmitOne>
  void EmitChoice(size_t count, EmitOne&& emitOne) {
    std::vector<uint32_t> jumps;
    for (size_t i = 0; i < count; ++i) {
      uint32_t split = 0;
      if (i + 1 < count) {
        split = pc();
        program_.insts.push_back(Inst{Op::kSplit});
        program_.insts[split].x = pc();
      }
      emitOne(i);
      if (i + 1 < count) {
        jumps.push_back(pc());
        program_.insts.push_back(Inst{Op::kJump});
        program_.insts[split].y = pc();
      }
    }
    for (uint32_t j : jumps) program_.insts[j].x = pc();
  }

  // last: node ends its sentence (a range there takes a '%' or "percent").
  void Emit(const SyntaxNode& node, const Scope& scope, bool last) {
    if (pc() - pieceStart_ > kMaxPieceInsts) {
      throw CompileError("more than " + std::to_string(kMaxPieceInsts) + " instructions");
    }
    switch (node.kind) {
      case Kind::kText:
        for (WChar c : node.text) {
          Inst inst{Op::kChar};
          inst.c = program_.caseInsensitive ? SimpleCaseFold(c) : c;
          inst.spelled = c;
          program_.insts.push_back(inst);
        }
        return;
      case Kind::kSpace: program_.insts.push_back(Inst{Op::kSpace}); return;
      case Kind::kRule: {
        Inst inst{Op::kCall};
        inst.x = ResolveRule(node.name, scope, last).entry;
        program_.insts.push_back(inst);
        return;
      }
      case Kind::kList: {
        const uint32_t id = ResolveList(node.name, scope).entry;
        const CompiledList& list = program_.lists[id];
        Inst inst{list.kind == TemplateListConfig::Kind::kWildcard ? Op::kWildcard : Op::kList};
        inst.x = id;
        inst.y = SlotName(node.slot);
        inst.flag = last && list.kind == TemplateListConfig::Kind::kRange && list.range.percentage;
        program_.insts.push_back(inst);
        return;
      }
      case Kind::kSequence:
        for (size_t i = 0; i < node.children.size(); ++i) {
          Emit(node.children[i], scope, EndsSequence(node, i, last));
        }
        return;
      case Kind::kAlternatives:
        if (node.children.size() == 1) {
          Emit(node.children[0], scope, last);
          return;
        }
        // Each alternative ends the sentence when the group does.
        EmitChoice(node.children.size(), [&](size_t i) { Emit(node.children[i], scope, last); });
        return;
      case Kind::kPermutation: {
        std::vector<size_t> order(node.children.size());
        std::iota(order.begin(), order.end(), size_t{0});
        std::vector<std::vector<size_t>> orders;
        do {
          orders.push_back(order);
        } while (std::next_permutation(order.begin(), order.end()));
        EmitChoice(orders.size(), [&](size_t i) {
          program_.insts.push_back(Inst{Op::kSpace});
          for (size_t part : orders[i]) {
            Emit(node.children[part], scope, false);
            program_.insts.push_back(Inst{Op::kSpace});
          }
        });
        return;
      }
    }
  }

  // A whole piece and its kEnd; a piece past kMaxPieceInsts (nested
  // permutations) is taken back and refused.
  void EmitPiece(const SyntaxNode& root, const Scope& scope, bool last) {
    pieceStart_ = pc();
    try {
      Emit(root, scope, last);
    } catch (const CompileError&) {
      program_.insts.resize(pieceStart_);
      throw;
    }
    program_.insts.push_back(Inst{Op::kEnd});
  }

  uint32_t CompileSentence(const WString& sentence, const Scope& scope,
                           std::vector<uint32_t>& required) {
    const SyntaxNode root = Parse(sentence);
    const size_t path = Prepare(root, scope, false, true);
    if (path > kMaxSentencePath) {
      throw CompileError("longer than " + std::to_string(kMaxSentencePath) + " steps");
    }
    std::vector<Clause> clauses;
    Required(root, scope, clauses);
    std::sort(clauses.begin(), clauses.end());
    clauses.erase(std::unique(clauses.begin(), clauses.end()), clauses.end());
    // The shortest clauses first: they are tested first, and most often fail.
    std::stable_sort(clauses.begin(), clauses.end(),
                     [](const Clause& a, const Clause& b) { return a.size() < b.size(); });
    if (clauses.size() > kMostClauses) clauses.resize(kMostClauses);
    for (Clause& clause : clauses) {
      std::vector<uint32_t> ids;
      for (WString& text : clause) {
        auto [it, added] =
            literalIds_.emplace(text, static_cast<uint32_t>(program_.literals.size()));
        if (added) program_.literals.push_back(text);
        ids.push_back(it->second);
      }
      std::sort(ids.begin(), ids.end());
      auto [it, added] = clauseIds_.emplace(ids, static_cast<uint32_t>(clauses_.size()));
      if (added) clauses_.push_back(std::move(ids));
      required.push_back(it->second);
    }
    const uint32_t entry = pc();
    EmitPiece(root, scope, true);
    return entry;
  }

  const NluConfig& config_;
  const TemplateListMap* runtime_;
  TemplateListMap rootLists_;
  Program program_;
  std::vector<const TemplateGroupConfig*> groupConfigs_;
  std::map<std::string, uint32_t> slotIds_;
  std::map<WString, uint32_t> literalIds_;
  std::map<std::vector<uint32_t>, uint32_t> clauseIds_;
  std::vector<std::vector<uint32_t>> clauses_;   // of indices into literals
  std::vector<std::vector<uint32_t>> required_;  // each sentence's clauses
  std::map<std::tuple<int, std::string, bool>, Resolved> rules_;
  std::map<std::pair<int, std::string>, Resolved> lists_;
  std::map<std::string, std::set<std::string>> closures_;
  std::set<std::string> inProgress_;
  size_t closureDepth_ = 0;
  uint32_t pieceStart_ = 0;
};

// The characters each piece may start with, from its instructions.
class FirstCharacters {
 public:
  explicit FirstCharacters(const Program& p) : p_(p), memo_(p.insts.size(), -1) {}

  struct First {
    std::vector<WChar> chars;  // sorted
    bool any = false;          // may start with any character
    bool nullable = false;     // may match nothing
  };

  const First& At(uint32_t pc) {
    if (memo_[pc] >= 0) return firsts_[static_cast<size_t>(memo_[pc])];
    First out = Walk(pc);
    if (out.chars.size() > kMostChars) {
      out.chars.clear();
      out.any = true;
    }
    memo_[pc] = static_cast<int32_t>(firsts_.size());
    firsts_.push_back(std::move(out));
    return firsts_.back();
  }

 private:
  static constexpr size_t kMostChars = 64;

  static void Merge(First& into, const First& from) {
    std::vector<WChar> chars;
    std::set_union(into.chars.begin(), into.chars.end(), from.chars.begin(), from.chars.end(),
                   std::back_inserter(chars));
    into.chars = std::move(chars);
    into.any = into.any || from.any;
    into.nullable = into.nullable || from.nullable;
  }

  First Walk(uint32_t pc) {
    const Inst& in = p_.insts[pc];
    First out;
    switch (in.op) {
      case Op::kChar: out.chars.push_back(in.c); return out;
      case Op::kSpace: return At(pc + 1);
      case Op::kJump: return At(in.x);
      case Op::kSplit:
        out = At(in.x);
        Merge(out, At(in.y));
        return out;
      case Op::kCall:
        out = At(in.x);
        if (out.nullable) {
          out.nullable = false;
          Merge(out, At(pc + 1));
        }
        return out;
      case Op::kList: {
        const CompiledList& list = p_.lists[in.x];
        if (list.kind != TemplateListConfig::Kind::kValues) {
          out.any = true;
          return out;
        }
        for (const CompiledValue& v : list.values) Merge(out, At(v.entry));
        if (out.nullable) out.any = true;  // a value that may be empty: anything
        out.nullable = false;
        return out;
      }
      case Op::kWildcard: out.any = true; return out;
      case Op::kEnd: out.nullable = true; return out;
    }
    return out;
  }

  const Program& p_;
  std::vector<int32_t> memo_;
  std::deque<First> firsts_;  // stable: At hands out references
};

void IndexFirstCharacters(Program& p) {
  FirstCharacters first(p);
  // A space whose piece may end after it with nothing more matched.
  for (uint32_t i = 0; i + 1 < p.insts.size(); ++i) {
    if (p.insts[i].op == Op::kSpace) p.insts[i].flag = first.At(i + 1).nullable;
  }
  for (CompiledList& list : p.lists) {
    for (uint32_t i = 0; i < list.values.size(); ++i) {
      const FirstCharacters::First& f = first.At(list.values[i].entry);
      if (f.any || f.nullable) {
        list.anyFirst.push_back(i);
      } else {
        for (WChar c : f.chars) list.byFirst[c].push_back(i);
      }
    }
  }
  for (uint32_t i = 0; i < p.sentences.size(); ++i) {
    CompiledSentence& s = p.sentences[i];
    const FirstCharacters::First& f = first.At(s.entry);
    s.anyFirst = f.any || f.nullable;
    if (!s.anyFirst) s.first = f.chars;
    if (s.anyFirst) {
      p.sentencesAnyFirst.push_back(i);
    } else {
      for (WChar c : s.first) p.sentencesByFirst[c].push_back(i);
    }
  }
}

// Every instruction's StartSet. A piece's instructions depend on later ones
// of the same piece and on the pieces it calls or names, which are compiled
// before it; so each piece is worked out from its end back, in program
// order. What is not worked out yet when asked for (never, as the compiler
// lays pieces out) is taken as any character.
void IndexStarts(Program& p) {
  const size_t n = p.insts.size();
  std::vector<StartSet>& starts = p.starts;
  starts.assign(n, StartSet{});
  std::vector<bool> done(n, false);
  const auto at = [&](uint32_t pc) {
    if (pc < n && done[pc]) return starts[pc];
    StartSet open;
    open.any = true;
    return open;
  };
  const auto merge = [](StartSet& into, const StartSet& from) {
    into.chars |= from.chars;
    into.separator = into.separator || from.separator;
    into.any = into.any || from.any;
    into.nullable = into.nullable || from.nullable;
  };
  size_t begin = 0;
  while (begin < n) {
    size_t end = begin;
    while (end < n && p.insts[end].op != Op::kEnd) ++end;
    for (size_t i = std::min(end, n - 1) + 1; i-- > begin;) {
      const Inst& in = p.insts[i];
      const auto pc = static_cast<uint32_t>(i);
      StartSet out;
      switch (in.op) {
        case Op::kChar: out.chars = StartSet::Bit(in.c); break;
        case Op::kSpace:
          out = at(pc + 1);
          out.separator = true;
          break;
        case Op::kJump: out = at(in.x); break;
        case Op::kSplit:
          out = at(in.x);
          merge(out, at(in.y));
          break;
        case Op::kCall:
          out = at(in.x);
          if (out.nullable) {
            out.nullable = false;
            merge(out, at(pc + 1));
          }
          break;
        case Op::kList: {
          const CompiledList& list = p.lists[in.x];
          if (list.kind != TemplateListConfig::Kind::kValues) {
            out.any = true;
            break;
          }
          for (const CompiledValue& v : list.values) merge(out, at(v.entry));
          if (out.nullable) out.any = true;  // a value that may be empty: anything
          out.nullable = false;
          break;
        }
        case Op::kWildcard: out.any = true; break;
        case Op::kEnd: out.nullable = true; break;
      }
      starts[i] = out;
      done[i] = true;
    }
    begin = end + 1;
  }
}

}  // namespace

Program CompileTemplates(const NluConfig& config, const TemplateListMap* lists) {
  Program program = Compiler(config, lists).Run();
  IndexFirstCharacters(program);
  IndexStarts(program);
  return program;
}

}  // namespace lumen::templates
