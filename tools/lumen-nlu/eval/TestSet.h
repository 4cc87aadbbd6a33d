// The test sets of lumen-nlu eval: one JSON object per line,
//
//   {"query": "...", "intent": "...", "slots": [{"key": "...", "value": "..."}]}
//
// "slots" may be left out: the case is then scored for its intent only
// (its answer's slots count nowhere). A slot may give "canonical" (then
// "value" may be left out, and is not compared): the slots of its key are
// then scored in this case by their canonical values (docs/values.md), a
// slot that has none by its text. Other members are ignored. Blank lines
// are skipped.
#ifndef LUMEN_NLU_EVAL_TEST_SET_H_
#define LUMEN_NLU_EVAL_TEST_SET_H_

#include <string>
#include <utility>
#include <vector>

namespace lumen::cli {

// A slot as the test set names it: key and value, no position.
using SlotPair = std::pair<std::string, std::string>;

struct TestCase {
  size_t line = 0;  // 1-based line of the file
  std::string query;
  std::string intent;
  std::vector<SlotPair> slots;  // a slot with "canonical" as (key, canonical)
  bool hasSlots = false;        // "slots" was given (possibly empty)
  // The keys of the slots that give "canonical", sorted, each once.
  std::vector<std::string> canonicalKeys;
};

// The path that names standard input.
inline constexpr const char* kStandardInputPath = "-";

// Reads the test set at path ("-": standard input, named so in messages).
// Throws ToolError (usage) naming the file,
// line and column of the first line that is not such an object, or when
// the file cannot be read or holds no case.
std::vector<TestCase> ReadTestSet(const std::string& path);

// The same from text already read; path only names it in messages.
std::vector<TestCase> ParseTestSet(const std::string& text, const std::string& path);

}  // namespace lumen::cli

#endif  // LUMEN_NLU_EVAL_TEST_SET_H_
