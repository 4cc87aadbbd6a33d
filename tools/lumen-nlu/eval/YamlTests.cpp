// The test YAML of a template set, read with yaml-cpp (TestSet.h).
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <filesystem>

#include "cli/FileText.h"
#include "cli/ToolError.h"
#include "eval/TestSet.h"

namespace lumen::cli {

namespace {

namespace fs = std::filesystem;

// The most sentences, and bytes of their texts, slots and contexts, a test
// set holds: YAML aliases can repeat a block or a text without bound.
inline constexpr size_t kMaxCases = size_t{1} << 20;
inline constexpr size_t kMaxCaseBytes = size_t{1} << 26;

class YamlFile {
 public:
  YamlFile(std::string path, size_t& bytes) : path_(std::move(path)), bytes_(bytes) {}

  ToolError Fail(const YAML::Mark& at, const std::string& why) const {
    return ToolError(path_ + ":" + std::to_string(at.line + 1) + ":" +
                     std::to_string(at.column + 1) + ": " + why);
  }

  void Read(std::vector<TestCase>& cases) const {
    YAML::Node doc;
    try {
      doc = YAML::Load(ReadFileText(path_));
    } catch (const YAML::Exception& e) {
      throw Fail(e.mark, e.msg);
    }
    const YAML::Node tests = doc.IsMap() ? doc["tests"] : YAML::Node();
    if (!tests || !tests.IsSequence()) {
      throw Fail(doc.Mark(), "a test file must be a mapping with a list \"tests\"");
    }
    for (const YAML::Node& block : tests) ReadBlock(block, cases);
  }

 private:
  // node's text; an absent node is reported at its parent's mark.
  std::string Text(const YAML::Node& node, const std::string& what,
                   const YAML::Mark& parent = YAML::Mark()) const {
    if (!node || !node.IsScalar()) throw Fail(node ? node.Mark() : parent, what);
    return node.Scalar();
  }

  void ReadBlock(const YAML::Node& block, std::vector<TestCase>& cases) const {
    if (!block.IsMap()) throw Fail(block.Mark(), "a test must be a mapping");
    const YAML::Node sentences = block["sentences"];
    const YAML::Node intent = block["intent"];
    if (!sentences || !sentences.IsSequence()) {
      throw Fail(block.Mark(), "a test must hold a list \"sentences\"");
    }
    if (!intent || !intent.IsMap()) throw Fail(block.Mark(), "a test must hold \"intent\"");
    TestCase test;
    test.file = path_;
    test.byKey = true;
    test.hasSlots = true;
    test.intent = Text(intent["name"], "\"intent\" must hold a text \"name\"", intent.Mark());
    // No slots may be written as null or as an empty list.
    if (const YAML::Node slots = intent["slots"];
        slots && !slots.IsNull() && !(slots.IsSequence() && slots.size() == 0)) {
      if (!slots.IsMap()) throw Fail(slots.Mark(), "\"slots\" must be a mapping");
      for (const auto& slot : slots) {
        ExpectedSlot expected{slot.first.Scalar(), {}};
        if (slot.second.IsMap() && slot.second["value"]) {
          // {value: ..., text: ...}: the value is what is compared.
          expected.anyOf.push_back(
              Text(slot.second["value"], "a slot's \"value\" must be a text or a number"));
        } else if (slot.second.IsSequence()) {
          for (const YAML::Node& value : slot.second) {
            expected.anyOf.push_back(Text(value, "a slot's values must be texts or numbers"));
          }
        } else {
          expected.anyOf.push_back(
              Text(slot.second, "a slot's value must be a text, a number or a list"));
        }
        std::string spelt;
        for (const std::string& value : expected.anyOf) spelt += (spelt.empty() ? "" : "|") + value;
        test.slots.emplace_back(expected.key, spelt);
        test.keyedSlots.push_back(std::move(expected));
      }
    }
    if (const YAML::Node context = intent["context"]; context && !context.IsNull()) {
      if (!context.IsMap()) throw Fail(context.Mark(), "\"context\" must be a mapping");
      for (const auto& entry : context) {
        test.context[entry.first.Scalar()] = Text(entry.second, "a context value must be a text");
      }
    }
    size_t blockBytes = test.intent.size();
    for (const auto& [key, value] : test.slots) blockBytes += key.size() + 2 * value.size();
    for (const auto& [name, value] : test.context) blockBytes += name.size() + value.size();
    for (const YAML::Node& sentence : sentences) {
      if (cases.size() >= kMaxCases) {
        throw Fail(sentence.Mark(), "more than " + std::to_string(kMaxCases) + " sentences");
      }
      TestCase one = test;
      one.query = Text(sentence, "a sentence must be a text");
      bytes_ += blockBytes + one.query.size();
      if (bytes_ > kMaxCaseBytes) {
        throw Fail(sentence.Mark(), "more than " + std::to_string(kMaxCaseBytes >> 20) +
                                        " MiB of sentences, slots and contexts");
      }
      one.line = sentence.Mark().line + 1;
      cases.push_back(std::move(one));
    }
  }

  std::string path_;
  size_t& bytes_;
};

bool HasYamlExtension(const fs::path& path) {
  return path.extension() == ".yaml" || path.extension() == ".yml";
}

}  // namespace

bool IsYamlTestPath(const std::string& path) {
  if (path == kStandardInputPath) return false;
  std::error_code error;
  return fs::is_directory(path, error) || HasYamlExtension(path);
}

std::vector<TestCase> ReadYamlTests(const std::string& path) {
  std::vector<std::string> files;
  std::error_code error;
  if (fs::is_directory(path, error)) {
    for (const fs::directory_entry& entry : fs::directory_iterator(path, error)) {
      const std::string name = entry.path().filename().string();
      if (entry.path().extension() != ".yaml" || name == "_fixtures.yaml" ||
          name == "_test_failures.yaml" || !entry.is_regular_file(error)) {
        continue;
      }
      files.push_back(entry.path().string());
    }
    if (error) throw ToolError(path + ": " + error.message());
    std::sort(files.begin(), files.end());
  } else {
    files.push_back(path);
  }
  std::vector<TestCase> cases;
  size_t bytes = 0;
  for (const std::string& file : files) YamlFile(file, bytes).Read(cases);
  if (cases.empty()) throw ToolError(path + ": the test set holds no case");
  return cases;
}

}  // namespace lumen::cli
