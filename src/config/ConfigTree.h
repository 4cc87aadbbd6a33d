// The configuration text as the reader takes it, for the linter (lint/):
// every value of a member the format knows, with where it stands in the
// text, and what the reader found about the format on the way (members it
// does not know or takes once, values of another type). Members the format
// does not know are passed over and cost nothing.
#ifndef LUMEN_CONFIG_CONFIG_TREE_H_
#define LUMEN_CONFIG_CONFIG_TREE_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/ConfigFormat.h"

namespace lumen::format {

// One value the reader met where the format expects one: the first member
// of a fixed name, every entry of a map, every element of an array. A value
// of another type than the format's is a leaf (no members or elements).
struct ConfigNode {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };

  Kind kind = Kind::kNull;
  size_t offset = 0;  // byte offset of the value's first character
  std::string text;   // a string's bytes (up to its first zero character),
                      // a boolean's "true" or "false", or a signed 64-bit
                      // integer in decimal (empty for another number)

  struct Member {
    std::string name;  // up to its first zero character
    size_t nameOffset = 0;
    std::unique_ptr<ConfigNode> value;
  };
  std::vector<Member> members;                        // kObject
  std::vector<std::unique_ptr<ConfigNode>> elements;  // kArray

  // The member of that name, or null.
  const ConfigNode* Find(std::string_view name) const;
};

// "null", "a boolean", "a number", "a string", "an array", "an object".
const char* KindName(ConfigNode::Kind kind);

// Where a value stands in the format: one step per level below the root.
struct PathStep {
  const MemberFormat* member = nullptr;  // a member of a fixed name, or
  std::string key;                       // an entry of a map (its name), or
  size_t index = 0;                      // an element of an array
  bool isIndex = false;
};

// What the reader found about the format; the linter says it in words.
struct FormatIssue {
  enum class Kind {
    kUnknownMember,   // name is no member of the object (path: the object)
    kRepeatedMember,  // a fixed member again: the first counts (path: the
                      // object; actual and valueOffset: the repeat's value)
    kRepeatedEntry,   // a map entry again: the last counts (path: the map)
    kWrongType,       // path's value is of kind actual, not of its format's
                      // type (or a number but not a 64-bit integer)
    kMissingMember,   // the object at path (at offset) lacks required member
                      // `member` of its type (valueOffset: where the value
                      // of another type stands, else the object's offset)
    kUnknownChoice,   // path's string, name, is none of its shape's choices
  };
  Kind kind = Kind::kWrongType;
  size_t offset = 0;
  std::vector<PathStep> path;
  std::string name;  // kUnknownMember, kRepeatedMember, kRepeatedEntry
  ConfigNode::Kind actual = ConfigNode::Kind::kNull;
  const MemberFormat* member = nullptr;   // kMissingMember, kRepeatedMember
  size_t valueOffset = 0;                 // kMissingMember, kRepeatedMember
  const ValueFormat* within = nullptr;    // kUnknownMember: the object's format
  JsonType expected = JsonType::kString;  // kWrongType: the format's type,
  const ValueFormat* shape = nullptr;     // and its shape (whose anyOf, if
                                          // any, lists the types it takes);
                                          // kUnknownChoice: the shape
};

struct ConfigTextRead {
  std::unique_ptr<ConfigNode> root;  // null when the text is not JSON
  size_t errorOffset = 0;            // and then where,
  std::string error;                 // and why (no full stop at its end)
  std::vector<FormatIssue> issues;   // in the order of the text
};

// Nesting past this is refused with an error (so that a walk of the tree may
// recurse); the engine's reader has no such cap.
inline constexpr size_t kMaxTreeDepth = 256;

// Reads text (all of it up to its first zero byte) as the engine's reader
// does, keeping the tree and the issues.
ConfigTextRead ReadConfigTree(const std::string& text);

}  // namespace lumen::format

#endif  // LUMEN_CONFIG_CONFIG_TREE_H_
