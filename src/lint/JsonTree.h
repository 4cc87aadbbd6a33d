// A JSON text read into a small tree that remembers where each value and
// member name starts, so that the linter can say where a problem is.
//
// The text is read exactly as the engine's reader reads it (RapidJSON's
// default grammar, up to the first zero byte); members keep their order
// and duplicates. Nesting is capped (kMaxDepth) so that walking the tree
// recursively stays safe on any input.
#ifndef LUMEN_LINT_JSON_TREE_H_
#define LUMEN_LINT_JSON_TREE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace lumen::lint {

struct JsonNode {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };

  Kind kind = Kind::kNull;
  size_t offset = 0;     // byte offset of the value's first character
  bool isInt64 = false;  // a number the reader takes as a 64-bit integer
  std::string text;      // a string's bytes (up to its first zero character),
                         // or a boolean's "true" or "false"

  struct Member {
    std::string name;
    size_t nameOffset = 0;
    std::unique_ptr<JsonNode> value;
  };
  std::vector<Member> members;                      // kObject
  std::vector<std::unique_ptr<JsonNode>> elements;  // kArray

  // The first member of that name, or null (the reader's FindMember).
  const JsonNode* Find(const std::string& name) const;
};

// "null", "a boolean", "a number", "a string", "an array", "an object".
const char* KindName(JsonNode::Kind kind);

struct JsonReadResult {
  std::unique_ptr<JsonNode> root;  // null on failure
  size_t errorOffset = 0;
  std::string error;
};

inline constexpr size_t kMaxJsonDepth = 256;

JsonReadResult ReadJsonTree(const std::string& text);

}  // namespace lumen::lint

#endif  // LUMEN_LINT_JSON_TREE_H_
