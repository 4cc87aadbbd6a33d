#include "config/TemplateConfigReader.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <string_view>

#include "common/Utf8.h"
#include "config/ConfigFormat.h"
#include "config/ConfigJsonReader.h"

namespace lumen {

namespace {

using rapidjson::Value;

// A text the engine hands to the host or compares with the caller's: it
// must be UTF-8 (Utf8ToWide throws std::range_error otherwise).
std::string Text(const Value& v) {
  std::string text(v.GetString());
  (void)Utf8ToWide(text);
  return text;
}

const Value* Member(const Value& object, const char* name) {
  auto it = object.FindMember(name);
  return it == object.MemberEnd() ? nullptr : &it->value;
}

// A string or a number as text: constant slots and "out" may be either.
std::optional<std::string> ScalarText(const Value& v) {
  if (v.IsString()) return Text(v);
  return NumberText(v);
}

TemplateContext ReadContext(const Value& object) {
  TemplateContext context;
  for (const auto& m : object.GetObject()) {
    if (std::optional<std::string> value = ScalarText(m.value)) context[Text(m.name)] = *value;
  }
  return context;
}

ListValueConfig ReadListValue(const Value& v) {
  ListValueConfig value;
  if (v.IsString()) {
    value.in = Utf8ToWide(v.GetString());
    return value;
  }
  if (const Value* in = Member(v, "in"); in != nullptr && in->IsString()) {
    value.in = Utf8ToWide(in->GetString());
  }
  if (const Value* out = Member(v, "out"); out != nullptr) value.out = ScalarText(*out);
  if (const Value* context = Member(v, "context"); context != nullptr && context->IsObject()) {
    value.context = ReadContext(*context);
  }
  return value;
}

std::optional<TemplateListConfig> ReadList(const Value& v) {
  if (!v.IsObject()) return std::nullopt;
  TemplateListConfig list;
  if (const Value* wildcard = Member(v, "wildcard"); wildcard != nullptr && wildcard->IsBool()) {
    if (!wildcard->GetBool()) return std::nullopt;
    list.kind = TemplateListConfig::Kind::kWildcard;
    return list;
  }
  if (const Value* range = Member(v, "range"); range != nullptr && range->IsObject()) {
    list.kind = TemplateListConfig::Kind::kRange;
    RangeConfig& r = list.range;
    const auto number = [&](const char* name, std::string& out) {
      if (const Value* n = Member(*range, name); n != nullptr) {
        if (std::optional<std::string> text = NumberText(*n)) out = *text;
      }
    };
    number("from", r.from);
    number("to", r.to);
    number("step", r.step);
    number("multiplier", r.multiplier);
    if (const Value* f = Member(*range, "fractions"); f != nullptr && f->IsString()) {
      // A name of the table; any other is passed over.
      if (const format::Choice* c = format::FindChoice(format::kRangeFractions, f->GetString())) {
        r.fractions = static_cast<RangeConfig::Fractions>(c->value);
      }
    }
    if (const Value* t = Member(*range, "type"); t != nullptr && t->IsString()) r.type = Text(*t);
    return list;
  }
  if (const Value* values = Member(v, "values"); values != nullptr && values->IsArray()) {
    for (const Value& e : values->GetArray()) {
      if (e.IsString() || e.IsObject()) list.values.push_back(ReadListValue(e));
    }
    return list;
  }
  return std::nullopt;
}

ExpansionRuleMap ReadRules(const Value& object) {
  ExpansionRuleMap rules;
  for (const auto& m : object.GetObject()) {
    if (m.value.IsString()) rules[Text(m.name)] = Utf8ToWide(m.value.GetString());
  }
  return rules;
}

std::vector<ContextTestConfig> ReadContextTests(const Value& object) {
  std::vector<ContextTestConfig> tests;
  for (const auto& m : object.GetObject()) {
    ContextTestConfig test;
    test.name = Text(m.name);
    if (m.value.IsArray()) {
      for (const Value& e : m.value.GetArray()) {
        if (std::optional<std::string> text = ScalarText(e)) test.values.push_back(*text);
      }
    } else if (m.value.IsObject()) {
      const Value* slot = Member(m.value, "slot");
      if (slot == nullptr || !slot->IsBool() || !slot->GetBool()) continue;
      test.slot = true;
    } else if (std::optional<std::string> text = ScalarText(m.value)) {
      test.values.push_back(*text);
    } else {
      continue;
    }
    // A name again replaces its earlier test: the last one counts, as in
    // every map of the format.
    auto same = std::find_if(tests.begin(), tests.end(),
                             [&](const ContextTestConfig& t) { return t.name == test.name; });
    if (same != tests.end()) {
      *same = std::move(test);
    } else {
      tests.push_back(std::move(test));
    }
  }
  return tests;
}

TemplateGroupConfig ReadGroup(const Value& v) {
  TemplateGroupConfig group;
  if (const Value* s = Member(v, "sentences"); s != nullptr && s->IsArray()) {
    for (const Value& e : s->GetArray()) {
      if (e.IsString()) group.sentences.push_back(Utf8ToWide(e.GetString()));
    }
  }
  if (const Value* s = Member(v, "slots"); s != nullptr && s->IsObject()) {
    for (const auto& m : s->GetObject()) {
      if (std::optional<std::string> text = ScalarText(m.value)) {
        // A name again replaces its earlier value: the last one counts.
        std::string name = Text(m.name);
        auto same = std::find_if(group.slots.begin(), group.slots.end(),
                                 [&](const auto& slot) { return slot.first == name; });
        if (same != group.slots.end()) {
          same->second = *text;
        } else {
          group.slots.emplace_back(std::move(name), *text);
        }
      }
    }
  }
  if (const Value* c = Member(v, "requiresContext"); c != nullptr && c->IsObject()) {
    group.requiresContext = ReadContextTests(*c);
  }
  if (const Value* c = Member(v, "excludesContext"); c != nullptr && c->IsObject()) {
    group.excludesContext = ReadContextTests(*c);
  }
  if (const Value* r = Member(v, "expansionRules"); r != nullptr && r->IsObject()) {
    group.expansionRules = ReadRules(*r);
  }
  if (const Value* l = Member(v, "lists"); l != nullptr && l->IsObject()) {
    group.lists = ReadTemplateLists(*l);
  }
  if (const Value* r = Member(v, "response"); r != nullptr && r->IsString()) {
    group.response = Text(*r);
  }
  if (const Value* w = Member(v, "ignoreWhitespace"); w != nullptr && w->IsBool()) {
    group.ignoreWhitespace = w->GetBool();
  }
  return group;
}

}  // namespace

std::optional<std::string> NumberText(const Value& v) {
  if (v.IsInt64()) return std::to_string(v.GetInt64());
  if (v.IsUint64()) return std::to_string(v.GetUint64());
  if (!v.IsNumber()) return std::nullopt;
  // The shortest fixed form that reads back as the same double: 0.3 is
  // "0.3", 1e2 is "100".
  char buffer[400];
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, v.GetDouble(), std::chars_format::fixed);
  if (ec != std::errc()) return std::nullopt;
  return std::string(buffer, end);
}

TemplateListMap ReadTemplateLists(const Value& lists) {
  TemplateListMap out;
  if (!lists.IsObject()) return out;
  for (const auto& m : lists.GetObject()) {
    if (std::optional<TemplateListConfig> list = ReadList(m.value)) {
      out[Text(m.name)] = std::move(*list);
    }
  }
  return out;
}

namespace {

void ReadSkipWords(const Value& words, NluConfig& config) {
  for (const Value& e : words.GetArray()) {
    if (e.IsString() && e.GetStringLength() > 0) {
      config.skipWords.push_back(Utf8ToWide(e.GetString()));
    }
  }
}

void ReadGroups(const Value& templates, IntentConfig& config) {
  for (const Value& g : templates.GetArray()) {
    if (g.IsObject()) config.templates.push_back(ReadGroup(g));
  }
}

}  // namespace

void ReadTemplateRoot(const Value& root, NluConfig& config) {
  if (const Value* l = Member(root, "lists"); l != nullptr && l->IsObject()) {
    config.lists = ReadTemplateLists(*l);
  }
  if (const Value* r = Member(root, "expansionRules"); r != nullptr && r->IsObject()) {
    config.expansionRules = ReadRules(*r);
  }
  if (const Value* s = Member(root, "skipWords"); s != nullptr && s->IsArray()) {
    ReadSkipWords(*s, config);
  }
}

void ReadIntentTemplates(const Value& intent, IntentConfig& config) {
  const Value* templates = Member(intent, "templates");
  if (templates == nullptr || !templates->IsArray()) return;
  ReadGroups(*templates, config);
}

void ReadTemplateMembersAt(const std::string& text, const TemplateMemberTexts& where,
                           NluConfig& config) {
  // Each value alone, as its own document: the walk found it whole.
  const auto read = [&](const TemplateMemberTexts::Span& span, rapidjson::Document& document) {
    if (span.end > text.size() || span.begin >= span.end) return false;
    document.Parse<rapidjson::kParseIterativeFlag>(text.data() + span.begin, span.end - span.begin);
    return !document.HasParseError();
  };
  if (where.lists) {
    rapidjson::Document d;
    if (read(*where.lists, d) && d.IsObject()) config.lists = ReadTemplateLists(d);
  }
  if (where.expansionRules) {
    rapidjson::Document d;
    if (read(*where.expansionRules, d) && d.IsObject()) config.expansionRules = ReadRules(d);
  }
  if (where.skipWords) {
    rapidjson::Document d;
    if (read(*where.skipWords, d) && d.IsArray()) ReadSkipWords(d, config);
  }
  for (const auto& [key, span] : where.templates) {
    auto it = config.intentMap.find(key);
    if (it == config.intentMap.end()) continue;
    rapidjson::Document d;
    if (!read(span, d) || !d.IsArray()) continue;
    it->second.templates.clear();
    ReadGroups(d, it->second);
  }
}

bool MentionsTemplates(const std::string& text) {
  for (const char* member : {"\"templates\"", "\"lists\"", "\"expansionRules\"", "\"skipWords\""}) {
    if (text.find(member) != std::string::npos) return true;
  }
  return false;
}

void ReadTemplateMembers(const std::string& text, NluConfig& config) {
  if (!MentionsTemplates(text)) return;
  rapidjson::Document document;
  document.Parse<rapidjson::kParseIterativeFlag>(text.c_str());
  if (document.HasParseError() || !document.IsObject()) return;
  ReadTemplateRoot(document, config);
  const Value* intents = Member(document, "intentMap");
  if (intents == nullptr || !intents->IsObject()) return;
  for (const auto& m : intents->GetObject()) {
    if (!m.value.IsObject()) continue;
    auto it = config.intentMap.find(Text(m.name));
    if (it == config.intentMap.end()) continue;
    it->second.templates.clear();  // a later member of the same key replaces an earlier one
    ReadIntentTemplates(m.value, it->second);
  }
}

std::optional<TemplateContext> ParseContextJson(const std::string& text) {
  rapidjson::Document document;
  document.Parse<rapidjson::kParseIterativeFlag>(text.c_str());
  if (document.HasParseError() || !document.IsObject()) return std::nullopt;
  TemplateContext context;
  try {
    for (const auto& m : document.GetObject()) {
      if (!m.value.IsString()) return std::nullopt;
      context[Text(m.name)] = Text(m.value);
    }
  } catch (const std::range_error&) {
    return std::nullopt;
  }
  return context;
}

std::optional<TemplateListMap> ParseListsJson(const std::string& text) {
  rapidjson::Document document;
  document.Parse<rapidjson::kParseIterativeFlag>(text.c_str());
  if (document.HasParseError() || !document.IsObject()) return std::nullopt;
  try {
    return ReadTemplateLists(document);
  } catch (const std::range_error&) {
    return std::nullopt;
  }
}

void ReplaceTemplateLists(NluConfig& config, const TemplateListMap& lists) {
  for (const auto& [name, list] : lists) {
    config.lists[name] = list;
    for (auto& [key, intent] : config.intentMap) {
      for (TemplateGroupConfig& group : intent.templates) group.lists.erase(name);
    }
  }
}

}  // namespace lumen
