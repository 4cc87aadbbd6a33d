// A JSON value built in memory and written indented, members in the order
// they were added: the importer's configurations, which must come out the
// same bytes for the same input.
//
// Numbers are kept as the decimal text they are written with (the
// importer's numbers come from YAML text and go to the configuration as
// they were spelt, without a round trip through double).
#ifndef LUMEN_NLU_IMPORT_PRETTY_JSON_H_
#define LUMEN_NLU_IMPORT_PRETTY_JSON_H_

#include <string>
#include <utility>
#include <vector>

namespace lumen::cli {

class PrettyJson {
 public:
  enum class Kind { kObject, kArray, kString, kNumber, kBool };

  static PrettyJson Object() { return PrettyJson(Kind::kObject, ""); }
  static PrettyJson Array() { return PrettyJson(Kind::kArray, ""); }
  static PrettyJson String(std::string utf8) { return PrettyJson(Kind::kString, std::move(utf8)); }
  // REQUIRES: decimal is a JSON number.
  static PrettyJson Number(std::string decimal) {
    return PrettyJson(Kind::kNumber, std::move(decimal));
  }
  static PrettyJson Bool(bool value) { return PrettyJson(Kind::kBool, value ? "true" : "false"); }

  Kind kind() const { return kind_; }
  bool empty() const { return members_.empty() && items_.empty(); }

  // REQUIRES: an object. Adds a member (names are not checked for repeats)
  // and returns its value.
  PrettyJson& Add(std::string name, PrettyJson value);
  // REQUIRES: an array.
  PrettyJson& Append(PrettyJson value);

  // The text, two spaces per level, a line end at the end.
  std::string Write() const;

 private:
  PrettyJson(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
  void WriteTo(std::string& out, size_t depth) const;

  Kind kind_;
  std::string text_;
  std::vector<std::pair<std::string, PrettyJson>> members_;
  std::vector<PrettyJson> items_;
};

// The JSON number text of a YAML number as written ("+5" -> "5", ".5" ->
// "0.5", "1e3" -> "1e3"), or "" when text is no number.
std::string JsonNumberText(const std::string& text);

}  // namespace lumen::cli

#endif  // LUMEN_NLU_IMPORT_PRETTY_JSON_H_
