#include "lint/JsonTree.h"

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <cstring>
#include <limits>

namespace lumen::lint {

namespace {

// Builds the tree from the reader's events, taking each value's offset
// from the stream's position at the event.
class TreeBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TreeBuilder> {
 public:
  TreeBuilder(const char* text, const rapidjson::StringStream& stream)
      : text_(text), stream_(stream) {}

  bool Null() { return Scalar(JsonNode::Kind::kNull, LiteralStart()); }
  bool Bool(bool b) {
    JsonNode* node = Add(JsonNode::Kind::kBool, LiteralStart());
    if (node == nullptr) return false;
    node->text = b ? "true" : "false";
    return true;
  }
  bool Int(int) { return Number(true); }
  bool Uint(unsigned) { return Number(true); }
  bool Int64(int64_t) { return Number(true); }
  bool Uint64(uint64_t v) {
    return Number(v <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()));
  }
  bool Double(double) { return Number(false); }
  bool String(const char* s, rapidjson::SizeType, bool) {
    JsonNode* node = Add(JsonNode::Kind::kString, TokenStart());
    if (node == nullptr) return false;
    node->text = s;  // the reader's cut at the first zero character
    return true;
  }
  bool Key(const char* s, rapidjson::SizeType, bool) {
    pendingName_ = s;
    pendingNameOffset_ = TokenStart();
    return true;
  }
  bool StartObject() { return Open(JsonNode::Kind::kObject); }
  bool EndObject(rapidjson::SizeType) { return Close(); }
  bool StartArray() { return Open(JsonNode::Kind::kArray); }
  bool EndArray(rapidjson::SizeType) { return Close(); }

  std::unique_ptr<JsonNode> TakeRoot() { return std::move(root_); }
  bool tooDeep() const { return tooDeep_; }

 private:
  size_t Here() const { return stream_.Tell(); }

  // Literals are taken from the stream itself: the position is just past
  // the token, which starts after the last character that cannot belong
  // to it.
  size_t LiteralStart() const {
    size_t i = Here();
    while (i > 0 && std::strchr("truefalsn", text_[i - 1]) != nullptr) --i;
    return i;
  }

  // Strings and numbers are read through a local copy of the stream,
  // which is written back only after the event: the position is still the
  // token's first character.
  size_t TokenStart() const { return Here(); }

  bool Number(bool isInt64) {
    JsonNode* node = Add(JsonNode::Kind::kNumber, TokenStart());
    if (node == nullptr) return false;
    node->isInt64 = isInt64;
    return true;
  }

  bool Scalar(JsonNode::Kind kind, size_t offset) { return Add(kind, offset) != nullptr; }

  JsonNode* Add(JsonNode::Kind kind, size_t offset) {
    auto node = std::make_unique<JsonNode>();
    node->kind = kind;
    node->offset = offset;
    JsonNode* raw = node.get();
    if (stack_.empty()) {
      root_ = std::move(node);
    } else if (stack_.back()->kind == JsonNode::Kind::kObject) {
      stack_.back()->members.push_back(
          JsonNode::Member{std::move(pendingName_), pendingNameOffset_, std::move(node)});
    } else {
      stack_.back()->elements.push_back(std::move(node));
    }
    return raw;
  }

  bool Open(JsonNode::Kind kind) {
    if (stack_.size() >= kMaxJsonDepth) {
      tooDeep_ = true;
      return false;
    }
    // The iterative reader takes the bracket after the event.
    JsonNode* node = Add(kind, Here());
    stack_.push_back(node);
    return true;
  }

  bool Close() {
    stack_.pop_back();
    return true;
  }

  const char* text_;
  const rapidjson::StringStream& stream_;
  std::unique_ptr<JsonNode> root_;
  std::vector<JsonNode*> stack_;
  std::string pendingName_;
  size_t pendingNameOffset_ = 0;
  bool tooDeep_ = false;
};

}  // namespace

const JsonNode* JsonNode::Find(const std::string& name) const {
  for (const Member& m : members) {
    if (m.name == name) return m.value.get();
  }
  return nullptr;
}

const char* KindName(JsonNode::Kind kind) {
  switch (kind) {
    case JsonNode::Kind::kNull: return "null";
    case JsonNode::Kind::kBool: return "a boolean";
    case JsonNode::Kind::kNumber: return "a number";
    case JsonNode::Kind::kString: return "a string";
    case JsonNode::Kind::kArray: return "an array";
    case JsonNode::Kind::kObject: return "an object";
  }
  return "a value";
}

JsonReadResult ReadJsonTree(const std::string& text) {
  JsonReadResult result;
  rapidjson::StringStream stream(text.c_str());
  TreeBuilder builder(text.c_str(), stream);
  rapidjson::Reader reader;
  const rapidjson::ParseResult parsed =
      reader.Parse<rapidjson::kParseIterativeFlag>(stream, builder);
  if (parsed.IsError()) {
    result.errorOffset = parsed.Offset();
    result.error = builder.tooDeep()
                       ? "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels"
                       : rapidjson::GetParseError_En(parsed.Code());
    // The reader's texts end with a full stop; ours go on after them.
    if (!result.error.empty() && result.error.back() == '.') result.error.pop_back();
    return result;
  }
  result.root = builder.TakeRoot();
  return result;
}

}  // namespace lumen::lint
