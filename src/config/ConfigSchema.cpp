#include "config/ConfigSchema.h"

#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "config/ConfigFormat.h"

namespace lumen::format {

namespace {

// A JSON value as the schema is built: a scalar's text as written, or the
// members of an object, or the elements of an array.
struct Json {
  enum class Kind { kScalar, kArray, kObject } kind = Kind::kScalar;
  std::string scalar;
  // A named struct, not a std::pair: clang cannot tell whether a pair of
  // a type still being defined may be built without throwing.
  struct Member;
  std::vector<Member> members;
  std::vector<Json> elements;

  Json& Add(std::string name, Json value);
};

struct Json::Member {
  std::string first;
  Json second;
};

Json& Json::Add(std::string name, Json value) {
  members.push_back(Member{std::move(name), std::move(value)});
  return members.back().second;
}

std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

Json Scalar(std::string text) { return Json{Json::Kind::kScalar, std::move(text), {}, {}}; }
Json String(std::string_view text) { return Scalar(Quote(text)); }
Json Object() { return Json{Json::Kind::kObject, {}, {}, {}}; }
Json Array() { return Json{Json::Kind::kArray, {}, {}, {}}; }

const char* TypeName(JsonType type) {
  switch (type) {
    case JsonType::kString: return "string";
    case JsonType::kInteger: return "integer";
    case JsonType::kNumber: return "number";
    case JsonType::kBoolean: return "boolean";
    case JsonType::kArray: return "array";
    case JsonType::kObject: return "object";
  }
  return "null";
}

Json Shape(const ValueFormat& value, bool useDefinition = true);

Json Members(std::span<const MemberFormat> members, Json& object) {
  Json properties = Object();
  Json required = Array();
  for (const MemberFormat& m : members) {
    properties.Add(std::string(m.name), Shape(m.value));
    if (m.required) required.elements.push_back(String(m.name));
  }
  object.Add("properties", std::move(properties));
  if (!required.elements.empty()) object.Add("required", std::move(required));
  object.Add("additionalProperties", Scalar("false"));
  return object;
}

// The schema of one value; a shape declared under "$defs" is referred to
// there unless useDefinition is false (its own entry).
Json Shape(const ValueFormat& value, bool useDefinition) {
  Json out = Object();
  if (useDefinition && !value.definition.empty()) {
    out.Add("$ref", String("#/$defs/" + std::string(value.definition)));
    return out;
  }
  if (!value.description.empty()) out.Add("description", String(value.description));
  if (!value.choices.empty()) {
    // The names say the type.
    Json names = Array();
    for (const Choice& c : value.choices) names.elements.push_back(String(c.name));
    out.Add("enum", std::move(names));
    return out;
  }
  if (!value.anyOf.empty()) {
    Json shapes = Array();
    for (const ValueFormat& alternative : value.anyOf)
      shapes.elements.push_back(Shape(alternative));
    out.Add("anyOf", std::move(shapes));
    return out;
  }
  out.Add("type", String(TypeName(value.type)));
  switch (value.type) {
    case JsonType::kString:
      if (value.nonEmpty) out.Add("minLength", Scalar("1"));
      break;
    case JsonType::kInteger:
      out.Add("minimum", Scalar(std::to_string(value.minimum)));
      out.Add("maximum", Scalar(std::to_string(value.maximum)));
      break;
    case JsonType::kNumber:
    case JsonType::kBoolean: break;
    case JsonType::kArray: out.Add("items", Shape(*value.element)); break;
    case JsonType::kObject:
      if (value.element != nullptr) {
        out.Add("additionalProperties", Shape(*value.element));
      } else {
        Members(value.members, out);
      }
      break;
  }
  return out;
}

// Every shape declared under "$defs", each once, in the order first met.
void Definitions(const ValueFormat& value, std::vector<const ValueFormat*>& out) {
  if (!value.definition.empty()) {
    for (const ValueFormat* seen : out) {
      if (seen == &value) return;
    }
    out.push_back(&value);
  }
  if (value.element != nullptr) Definitions(*value.element, out);
  for (const MemberFormat& m : value.members) Definitions(m.value, out);
  for (const ValueFormat& alternative : value.anyOf) Definitions(alternative, out);
}

// On one line: an array of scalars, or an object of no description whose
// values are scalars or such arrays; anything else one member a line.
bool Inline(const Json& json) {
  switch (json.kind) {
    case Json::Kind::kScalar: return true;
    case Json::Kind::kArray:
      for (const Json& e : json.elements) {
        if (e.kind != Json::Kind::kScalar) return false;
      }
      return true;
    case Json::Kind::kObject:
      for (const auto& [name, value] : json.members) {
        if (name == "description" || value.kind == Json::Kind::kObject || !Inline(value)) {
          return false;
        }
      }
      return true;
  }
  return false;
}

void Write(const Json& json, size_t indent, std::string& out) {
  if (json.kind == Json::Kind::kScalar) {
    out += json.scalar;
    return;
  }
  const bool isObject = json.kind == Json::Kind::kObject;
  const size_t size = isObject ? json.members.size() : json.elements.size();
  const bool flat = Inline(json);
  out += isObject ? '{' : '[';
  for (size_t i = 0; i < size; ++i) {
    if (i != 0) out += flat ? ", " : ",";
    if (!flat) out += "\n" + std::string(indent + 2, ' ');
    if (isObject) {
      out += Quote(json.members[i].first) + ": ";
      Write(json.members[i].second, indent + 2, out);
    } else {
      Write(json.elements[i], indent + 2, out);
    }
  }
  if (!flat && size != 0) out += "\n" + std::string(indent, ' ');
  out += isObject ? '}' : ']';
}

}  // namespace

std::string ConfigSchemaText() {
  Json schema = Object();
  schema.Add("$schema", String("https://json-schema.org/draft/2020-12/schema"));
  schema.Add("title", String("Corvel Lumen NLU configuration"));
  schema.Add("description",
             String("One configuration of the engine: vocabularies, pattern vocabularies with "
                    "their variables, and intents with their slots and rules. "
                    "docs/configuration.md describes every member. The engine passes over "
                    "members it does not know, and members of another type than these, without "
                    "a word; this schema refuses them so that an editor marks a misspelt name."));
  schema.Add("type", String("object"));
  Members(kRoot.members, schema);
  std::vector<const ValueFormat*> definitions;
  Definitions(kRoot, definitions);
  if (!definitions.empty()) {
    Json defs = Object();
    for (const ValueFormat* d : definitions) {
      defs.Add(std::string(d->definition), Shape(*d, false));
    }
    schema.Add("$defs", std::move(defs));
  }
  std::string out;
  Write(schema, 0, out);
  out += '\n';
  return out;
}

}  // namespace lumen::format
