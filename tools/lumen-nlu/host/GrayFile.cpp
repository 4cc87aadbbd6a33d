#include "host/GrayFile.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "cli/FileText.h"
#include "cli/ToolError.h"
#include "support/TextPosition.h"

namespace lumen::cli {

namespace {

// Writing a value back is recursive; nothing a gray entry needs is nested
// deeper than this.
constexpr size_t kMaxValueDepth = 64;

// Depth of value's nesting, found without recursion.
size_t NestingDepth(const rapidjson::Value& value) {
  std::vector<std::pair<const rapidjson::Value*, size_t>> pending = {{&value, 1}};
  size_t deepest = 0;
  while (!pending.empty()) {
    const auto [v, depth] = pending.back();
    pending.pop_back();
    deepest = std::max(deepest, depth);
    if (deepest > kMaxValueDepth) break;
    if (v->IsObject()) {
      for (const auto& m : v->GetObject()) pending.emplace_back(&m.value, depth + 1);
    } else if (v->IsArray()) {
      for (const auto& e : v->GetArray()) pending.emplace_back(&e, depth + 1);
    }
  }
  return deepest;
}

std::string CompactJson(const rapidjson::Value& value) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  value.Accept(writer);
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace

std::shared_ptr<GrayFile> GrayFile::Load(const std::string& path) {
  const std::string text = ReadFileText(path, size_t{16} << 20);
  rapidjson::Document document;
  // Iterative: a hostile nesting depth cannot exhaust the stack (and
  // Accept below only ever sees what the structure test let through).
  document.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(
      text.data(), text.size());
  if (document.HasParseError()) {
    const LineIndex lines(text);
    std::string why = rapidjson::GetParseError_En(document.GetParseError());
    if (!why.empty() && why.back() == '.') why.pop_back();
    throw ToolError(path + ":" + FormatPosition(lines.PositionOf(document.GetErrorOffset())) +
                    ": " + why);
  }
  if (!document.IsObject()) {
    throw ToolError(path + ": the gray file must be an object of namespaces");
  }
  auto gray = std::make_shared<GrayFile>();
  for (const auto& space : document.GetObject()) {
    const std::string spaceName(space.name.GetString(), space.name.GetStringLength());
    if (!space.value.IsObject()) {
      throw ToolError(path + ": namespace \"" + spaceName + "\" must be an object of keys");
    }
    auto& keys = gray->entries_[spaceName];
    for (const auto& entry : space.value.GetObject()) {
      const std::string key(entry.name.GetString(), entry.name.GetStringLength());
      if (entry.value.IsString()) {
        keys[key] = std::string(entry.value.GetString(), entry.value.GetStringLength());
      } else {
        if (NestingDepth(entry.value) > kMaxValueDepth) {
          throw ToolError(path + ": the value of \"" + spaceName + "\" / \"" + key +
                          "\" is nested too deeply");
        }
        keys[key] = CompactJson(entry.value);
      }
    }
  }
  return gray;
}

std::string GrayFile::getConfig(const std::string& nameSpace, const std::string& key,
                                const std::string& defaultValue) {
  const auto space = entries_.find(nameSpace);
  if (space == entries_.end()) return defaultValue;
  const auto entry = space->second.find(key);
  return entry == space->second.end() ? defaultValue : entry->second;
}

}  // namespace lumen::cli
