#include "eval/TestSet.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>

#include "cli/FileText.h"
#include "cli/ToolError.h"
#include "support/TextPosition.h"

namespace lumen::cli {

namespace {

// What a line must be, said after an error in one.
constexpr const char* kExpectedLine =
    "expected one JSON object per line, as {\"query\": \"play imagine\", \"intent\": "
    "\"play_song\", \"slots\": [{\"key\": \"song\", \"value\": \"imagine\"}]} "
    "(\"slots\" optional)";

std::string Text(const rapidjson::Value& v) {
  return std::string(v.GetString(), v.GetStringLength());
}

}  // namespace

std::vector<TestCase> ParseTestSet(const std::string& text, const std::string& path) {
  std::vector<TestCase> cases;
  size_t lineNumber = 0;
  for (const std::string& line : SplitLines(text)) {
    ++lineNumber;
    if (line.find_first_not_of(" \t") == std::string::npos) continue;

    auto fail = [&](size_t column, const std::string& why) -> ToolError {
      return ToolError(path + ":" + std::to_string(lineNumber) + ":" + std::to_string(column) +
                       ": " + why);
    };
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(line.data(),
                                                                                      line.size());
    if (doc.HasParseError()) {
      const TextPosition at = LineIndex(line).PositionOf(doc.GetErrorOffset());
      std::string why = rapidjson::GetParseError_En(doc.GetParseError());
      if (!why.empty() && why.back() == '.') why.pop_back();
      throw fail(at.column, why + ": " + kExpectedLine);
    }
    if (!doc.IsObject()) {
      throw fail(1, std::string("a test case must be a JSON object: ") + kExpectedLine);
    }
    TestCase test;
    test.line = lineNumber;
    const auto query = doc.FindMember("query");
    if (query == doc.MemberEnd() || !query->value.IsString()) {
      throw fail(1, "\"query\" must be a string");
    }
    test.query = Text(query->value);
    const auto intent = doc.FindMember("intent");
    if (intent == doc.MemberEnd() || !intent->value.IsString()) {
      throw fail(1, "\"intent\" must be a string");
    }
    test.intent = Text(intent->value);
    if (const auto context = doc.FindMember("context"); context != doc.MemberEnd()) {
      if (!context->value.IsObject()) throw fail(1, "\"context\" must be an object of strings");
      for (const auto& entry : context->value.GetObject()) {
        if (!entry.value.IsString()) throw fail(1, "\"context\" must be an object of strings");
        test.context[Text(entry.name)] = Text(entry.value);
      }
    }
    if (const auto slots = doc.FindMember("slots"); slots != doc.MemberEnd()) {
      if (!slots->value.IsArray()) throw fail(1, "\"slots\" must be an array");
      test.hasSlots = true;
      for (const auto& slot : slots->value.GetArray()) {
        if (!slot.IsObject() || !slot.HasMember("key") || !slot["key"].IsString()) {
          throw fail(1, "each slot must be an object with string \"key\" and \"value\"");
        }
        const auto canonical = slot.FindMember("canonical");
        if (canonical != slot.MemberEnd()) {
          if (!canonical->value.IsString())
            throw fail(1, "a slot's \"canonical\" must be a string");
          test.slots.emplace_back(Text(slot["key"]), Text(canonical->value));
          test.canonicalKeys.push_back(test.slots.back().first);
          continue;
        }
        if (!slot.HasMember("value") || !slot["value"].IsString()) {
          throw fail(1, "each slot must be an object with string \"key\" and \"value\"");
        }
        test.slots.emplace_back(Text(slot["key"]), Text(slot["value"]));
      }
      std::sort(test.canonicalKeys.begin(), test.canonicalKeys.end());
      test.canonicalKeys.erase(std::unique(test.canonicalKeys.begin(), test.canonicalKeys.end()),
                               test.canonicalKeys.end());
    }
    cases.push_back(std::move(test));
  }
  if (cases.empty()) throw ToolError(path + ": the test set holds no case");
  return cases;
}

std::vector<TestCase> ReadTestSet(const std::string& path) {
  if (IsYamlTestPath(path)) return ReadYamlTests(path);
  if (path == kStandardInputPath) return ParseTestSet(ReadStandardInput(), "standard input");
  return ParseTestSet(ReadFileText(path), path);
}

}  // namespace lumen::cli
