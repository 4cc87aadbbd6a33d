// Templates compiled for matching: one program of instructions for every
// sentence, expansion rule and list value of a configuration.
//
// The program is a graph of characters, template spaces, branches, calls
// and placeholders, one piece per template text: a sentence's piece calls
// an expansion rule's piece (compiled once for every scope that sees the
// same rule) and names a list at a placeholder; a list's values are pieces
// of their own, and its range or wildcard is read from the query. So the
// program grows with the template text, never with the sentences the
// templates spell out; only a permutation is written once per order (at
// most 5! = 120). docs/templates.md describes the whole design.
#ifndef LUMEN_TEMPLATES_TEMPLATE_PROGRAM_H_
#define LUMEN_TEMPLATES_TEMPLATE_PROGRAM_H_

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/WideString.h"
#include "config/NluConfig.h"
#include "values/Decimal.h"

namespace lumen::templates {

enum class Op : uint8_t {
  kChar,      // c (folded under caseInsensitive); spelled as written
  kSpace,     // a template space; flag: the rest of its piece may match nothing
  kSplit,     // go on at x and at y
  kJump,      // go on at x
  kCall,      // the piece at x, then go on after this instruction
  kList,      // a slot of list x named slotNames[y]; flag: a range that takes '%'
  kWildcard,  // a wildcard slot named slotNames[y]
  kEnd,       // the end of a piece
};

struct Inst {
  Op op = Op::kEnd;
  bool flag = false;
  WChar c = 0;
  WChar spelled = 0;
  uint32_t x = 0;
  uint32_t y = 0;
};

// What an instruction's walk may consume first, for pruning a branch
// before it is walked: a bit per character (its code point modulo 64), and
// whether it may start with the separators a template space takes, with
// any character at all, or end its piece without consuming anything.
struct StartSet {
  uint64_t chars = 0;
  bool separator = false;
  bool any = false;
  bool nullable = false;

  static uint64_t Bit(WChar c) { return uint64_t{1} << (c & 63u); }
  // Whether a walk from here may go on at a position holding c.
  bool Admits(WChar c, bool isSeparator) const {
    return any || nullable || (chars & Bit(c)) != 0 || (separator && isSeparator);
  }
};

struct CompiledValue {
  uint32_t entry = 0;
  std::optional<std::string> out;  // the canonical value; nothing: the spelling
  uint32_t context = 0;            // index into Program::contexts; 0: none
};

struct CompiledRange {
  Decimal from, to, step, multiplier;
  RangeConfig::Fractions fractions = RangeConfig::Fractions::kNone;
  bool percentage = false;
};

struct CompiledList {
  std::string name;
  TemplateListConfig::Kind kind = TemplateListConfig::Kind::kValues;
  std::vector<CompiledValue> values;
  CompiledRange range;
  // The values by the characters they may start with; those that may start
  // with any are in anyFirst. Both in value order.
  std::unordered_map<WChar, std::vector<uint32_t>> byFirst;
  std::vector<uint32_t> anyFirst;
};

struct CompiledGroup {
  uint32_t intent = 0;  // index into Program::intents
  uint32_t index = 0;   // the group's place in its intent's "templates"
  std::vector<std::pair<std::string, std::string>> slots;
  std::vector<ContextTestConfig> requiresContext;
  std::vector<ContextTestConfig> excludesContext;
  std::optional<std::string> response;
  bool ignoreWhitespace = false;
};

struct CompiledSentence {
  uint32_t entry = 0;
  uint32_t group = 0;  // index into Program::groups
  WString text;        // as written, for explain
  // The characters a match may start with (sorted), unless anyFirst.
  std::vector<WChar> first;
  bool anyFirst = true;
};

struct Program {
  std::vector<Inst> insts;
  std::vector<StartSet> starts;  // one per instruction
  std::vector<CompiledList> lists;
  std::vector<CompiledGroup> groups;
  std::vector<CompiledSentence> sentences;  // intents in key order, then groups, then sentences
  std::vector<std::string> intents;         // keys, in key order
  std::vector<std::string> slotNames;
  std::vector<TemplateContext> contexts;  // [0] is empty
  std::vector<WString> literals;          // folded under caseInsensitive
  // Every match of a sentence holds one text of each of its clauses, so a
  // query that holds none of a clause's is not searched. Clause c is the
  // literals clauseLiterals[clauseBegin[c] .. clauseBegin[c + 1]); sentence
  // s's clauses, fewest texts first, are sentenceClauses[sentenceClauseBegin[s]
  // .. sentenceClauseBegin[s + 1]). Flat, so that the filter of every
  // sentence a query may start reads a few contiguous arrays.
  std::vector<uint32_t> clauseLiterals, clauseBegin;
  std::vector<uint32_t> sentenceClauses, sentenceClauseBegin;
  size_t clauseCount() const { return clauseBegin.empty() ? 0 : clauseBegin.size() - 1; }
  // The sentences by the characters they may start with, and those that
  // may start with any; each in sentence order.
  std::unordered_map<WChar, std::vector<uint32_t>> sentencesByFirst;
  std::vector<uint32_t> sentencesAnyFirst;
  bool caseInsensitive = false;
  std::vector<WString> skipWords;  // folded under caseInsensitive, longest first

  bool empty() const { return sentences.empty(); }
};

// The longest path through one sentence, in instructions: a sentence
// longer than this is refused (it bounds the matcher's recursion).
inline constexpr size_t kMaxSentencePath = 4096;

// Compiles the templates of config, with lists (run-time lists, may be
// null) replacing the lists of the same name. A sentence that cannot be
// compiled (a syntax error, an unknown list or rule, a cycle of rules, a
// permutation past the cap) is left out with one line on the standard
// error stream; the rest is compiled.
Program CompileTemplates(const NluConfig& config, const TemplateListMap* lists = nullptr);

}  // namespace lumen::templates

#endif  // LUMEN_TEMPLATES_TEMPLATE_PROGRAM_H_
