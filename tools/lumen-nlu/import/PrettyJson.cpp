#include "import/PrettyJson.h"

#include <charconv>
#include <regex>

#include "output/JsonWriter.h"

namespace lumen::cli {

PrettyJson& PrettyJson::Add(std::string name, PrettyJson value) {
  members_.emplace_back(std::move(name), std::move(value));
  return members_.back().second;
}

PrettyJson& PrettyJson::Append(PrettyJson value) {
  items_.push_back(std::move(value));
  return items_.back();
}

std::string PrettyJson::Write() const {
  std::string out;
  WriteTo(out, 0);
  out += '\n';
  return out;
}

void PrettyJson::WriteTo(std::string& out, size_t depth) const {
  const std::string inner((depth + 1) * 2, ' ');
  switch (kind_) {
    case Kind::kString: out += JsonQuote(text_); return;
    case Kind::kNumber:
    case Kind::kBool: out += text_; return;
    case Kind::kObject:
      if (members_.empty()) {
        out += "{}";
        return;
      }
      out += "{\n";
      for (size_t i = 0; i < members_.size(); ++i) {
        out += inner + JsonQuote(members_[i].first) + ": ";
        members_[i].second.WriteTo(out, depth + 1);
        out += i + 1 < members_.size() ? ",\n" : "\n";
      }
      out += std::string(depth * 2, ' ') + "}";
      return;
    case Kind::kArray:
      if (items_.empty()) {
        out += "[]";
        return;
      }
      out += "[\n";
      for (size_t i = 0; i < items_.size(); ++i) {
        out += inner;
        items_[i].WriteTo(out, depth + 1);
        out += i + 1 < items_.size() ? ",\n" : "\n";
      }
      out += std::string(depth * 2, ' ') + "]";
      return;
  }
}

std::string JsonNumberText(const std::string& text) {
  // YAML's decimal integers and floats (no hexadecimal, octal, .inf, .nan).
  static const std::regex kNumber(R"([-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?)");
  static const std::regex kJson(R"(-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][-+]?[0-9]+)?)");
  if (!std::regex_match(text, kNumber)) return "";
  if (std::regex_match(text, kJson)) return text;
  double value = 0;
  const char* first = text.data() + (text[0] == '+' ? 1 : 0);
  const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return "";
  char buffer[64];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, written.ptr);
}

}  // namespace lumen::cli
