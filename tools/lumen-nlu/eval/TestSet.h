// The test sets of lumen-nlu eval: one JSON object per line,
//
//   {"query": "...", "intent": "...", "slots": [{"key": "...", "value": "..."}]}
//
// "slots" may be left out: the case is then scored for its intent only
// (its answer's slots count nowhere). A slot may give "canonical" (then
// "value" may be left out, and is not compared): the slots of its key are
// then scored in this case by their canonical values (docs/values.md), a
// slot that has none by its text. "context" (an object of strings) is the
// query's context, "now" in it the instant the date kinds resolve against:
//
//   {"query": "wake me at 7", "intent": "alarm", "context": {"now":
//    "2027-01-04T09:30:00+08:00"}, "slots": [{"key": "at", "canonical": "19:00:00"}]}
//
// Other members are ignored. Blank lines are skipped.
//
// Or the test YAML of a template set (a .yaml or .yml file, or a folder: its
// *.yaml files other than _fixtures.yaml and _test_failures.yaml, by name):
//
//   tests:
//     - sentences: ["...", ...]
//       intent: {name: ..., slots: {KEY: VALUE or [VALUE, ...]}, context: {NAME: TEXT}}
//
// one case per sentence, asked with the block's context and scored by key
// (Evaluation.h).
#ifndef LUMEN_NLU_EVAL_TEST_SET_H_
#define LUMEN_NLU_EVAL_TEST_SET_H_

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace lumen::cli {

// A slot as the test set names it: key and value, no position.
using SlotPair = std::pair<std::string, std::string>;

// A slot a YAML case expects: its key and the values any of which is right.
struct ExpectedSlot {
  std::string key;
  std::vector<std::string> anyOf;
};

struct TestCase {
  size_t line = 0;  // 1-based line of the file
  std::string query;
  std::string intent;
  std::vector<SlotPair> slots;  // a slot with "canonical" as (key, canonical)
  bool hasSlots = false;        // "slots" was given (possibly empty)
  // The keys of the slots that give "canonical", sorted, each once.
  std::vector<std::string> canonicalKeys;
  // A case of test YAML: the file it came from (line is the sentence's),
  // its slots by key (slots then spells each as KEY=A|B), and the caller's
  // context it is asked with.
  std::string file;
  bool byKey = false;
  std::vector<ExpectedSlot> keyedSlots;
  std::map<std::string, std::string> context;
};

// The path that names standard input.
inline constexpr const char* kStandardInputPath = "-";

// Reads the test set at path ("-": standard input, named so in messages);
// a folder, or a file named .yaml or .yml, is test YAML.
// Throws ToolError (usage) naming the file,
// line and column of the first line that is not such an object, or when
// the file cannot be read or holds no case.
std::vector<TestCase> ReadTestSet(const std::string& path);

// The same from text already read; path only names it in messages.
std::vector<TestCase> ParseTestSet(const std::string& text, const std::string& path);

// Whether path names test YAML (a folder, or a .yaml or .yml file).
bool IsYamlTestPath(const std::string& path);

// The cases of test YAML. Throws ToolError (usage) naming the file, line
// and column of what is not such a block, or when nothing holds a case.
std::vector<TestCase> ReadYamlTests(const std::string& path);

}  // namespace lumen::cli

#endif  // LUMEN_NLU_EVAL_TEST_SET_H_
