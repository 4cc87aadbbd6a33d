// One reading of a configuration text, led by the format's tables
// (ConfigFormat.h): the JSON parser's events in document order, each value
// placed where the format puts it or passed over.
//
// The parser (RapidJSON's SAX reader, iterative, so nesting cannot exhaust
// the stack) hands over one event per value; no document is built. A value
// the format does not know (an unknown member, a repeated one, anything
// under a value of another type) is counted, not kept: such members cost
// the parse and nothing else. A known value of the right type is placed:
// the engine's reading puts it into the NluConfig, the linter's into a tree
// with its position (ConfigTree.h). Both readings see the same places, and
// the linter's also hears what was passed over, and why.
#include "config/ConfigJsonReader.h"

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "common/Log.h"
#include "common/Utf8.h"
#include "config/ConfigFormat.h"
#include "config/ConfigTree.h"
#include "config/TemplateConfigReader.h"

namespace lumen {

namespace {

// The length of text up to its first zero character. An empty view may
// have no data at all (a number's or a boolean's text), which strnlen must
// not be given.
size_t UpToZero(std::string_view text) {
  return text.empty() ? 0 : ::strnlen(text.data(), text.size());
}

using format::ConfigNode;
using format::FormatIssue;
using format::JsonType;
using format::MemberFormat;
using format::ValueFormat;
using NodeKind = ConfigNode::Kind;

// What a placed value is to the engine's configuration.
enum class Role : uint8_t {
  kOther,  // known, but nothing the engine keeps ("$schema")
  kRoot,
  kVersion,
  kOptions,
  kOption,
  kFuzzy,
  kFuzzyMaxEdits,
  kFuzzyMinWordLength,
  kVariables,
  kVariable,
  kVariableKey,
  kVariableValue,
  kPatternVocabs,
  kPatterns,
  kPattern,
  kVocabs,
  kWords,
  kWord,
  kIntents,
  kIntent,
  kIntentName,
  kBlackList,
  kBlackListEntry,
  kRules,
  kRule,
  kSlots,
  kSlot,
  kSlotName,
  kSlotTag,
  kValues,
  kValueWords,
  kValueWord,
  kValueKinds,
  kValueKind,
  kBuiltins,
  kBuiltin,
  // The template members: where they stand is kept, and each is read alone
  // by the template reader after the walk.
  kTemplateLists,
  kTemplateRules,
  kSkipWords,
  kTemplates,
};

// The role of a fixed member of an object of role parent.
Role MemberRole(Role parent, std::string_view name) {
  switch (parent) {
    case Role::kRoot:
      if (name == "version") return Role::kVersion;
      if (name == "options") return Role::kOptions;
      if (name == "variableEntrys") return Role::kVariables;
      if (name == "regexVocabMap") return Role::kPatternVocabs;
      if (name == "vocabMap") return Role::kVocabs;
      if (name == "intentMap") return Role::kIntents;
      if (name == "values") return Role::kValues;
      if (name == "valueKinds") return Role::kValueKinds;
      if (name == "builtins") return Role::kBuiltins;
      if (name == "lists") return Role::kTemplateLists;
      if (name == "expansionRules") return Role::kTemplateRules;
      if (name == "skipWords") return Role::kSkipWords;
      return Role::kOther;
    case Role::kOptions: return name == "fuzzy" ? Role::kFuzzy : Role::kOption;
    case Role::kFuzzy:
      if (name == "maxEdits") return Role::kFuzzyMaxEdits;
      if (name == "minWordLength") return Role::kFuzzyMinWordLength;
      return Role::kOther;
    case Role::kVariable:
      if (name == "key") return Role::kVariableKey;
      if (name == "value") return Role::kVariableValue;
      return Role::kOther;
    case Role::kIntent:
      if (name == "name") return Role::kIntentName;
      if (name == "blackList") return Role::kBlackList;
      if (name == "regexRules") return Role::kRules;
      if (name == "slots") return Role::kSlots;
      if (name == "templates") return Role::kTemplates;
      return Role::kOther;
    case Role::kSlot:
      if (name == "name") return Role::kSlotName;
      if (name == "tag") return Role::kSlotTag;
      return Role::kOther;
    default: return Role::kOther;
  }
}

// The role of an entry of a map, or an element of an array, of role parent.
Role ItemRole(Role parent) {
  switch (parent) {
    case Role::kVariables: return Role::kVariable;
    case Role::kPatternVocabs: return Role::kPatterns;
    case Role::kPatterns: return Role::kPattern;
    case Role::kVocabs: return Role::kWords;
    case Role::kWords: return Role::kWord;
    case Role::kIntents: return Role::kIntent;
    case Role::kBlackList: return Role::kBlackListEntry;
    case Role::kRules: return Role::kRule;
    case Role::kSlots: return Role::kSlot;
    case Role::kValues: return Role::kValueWords;
    case Role::kValueWords: return Role::kValueWord;
    case Role::kValueKinds: return Role::kValueKind;
    case Role::kBuiltins: return Role::kBuiltin;
    default: return Role::kOther;
  }
}

bool HasType(JsonType type, NodeKind kind, bool isInt64) {
  switch (type) {
    case JsonType::kString: return kind == NodeKind::kString;
    case JsonType::kInteger: return kind == NodeKind::kNumber && isInt64;
    case JsonType::kNumber: return kind == NodeKind::kNumber;
    case JsonType::kBoolean: return kind == NodeKind::kBool;
    case JsonType::kArray: return kind == NodeKind::kArray;
    case JsonType::kObject: return kind == NodeKind::kObject;
  }
  return false;
}

// A name the engine turns into wide text (a vocabulary name becomes the
// "<name>" of a tagged query) or hands to the host (an intent key, a tag as
// slot key): it must pass the conversion that judges the wide texts, or
// every query that reaches it would fail instead of the whole text being
// refused at once. Throws std::range_error as Utf8ToWide does.
const std::string& Name(const std::string& name) {
  (void)Utf8ToWide(name);
  return name;
}

// number brought into the range member's format allows.
int64_t Within(const MemberFormat* member, int64_t number) {
  if (member == nullptr) return number;
  return std::clamp(number, member->value.minimum, member->value.maximum);
}

// Fills an NluConfig from the placed values. JSON strings are taken up to
// their first zero character. Throws std::range_error for a wide text or a
// name that is not UTF-8.
class ConfigBuilder {
 public:
  explicit ConfigBuilder(NluConfig& config) : config_(config) {}

  void Scalar(Role role, const MemberFormat* member, const std::string& text, bool flag,
              int64_t number) {
    switch (role) {
      // Only a number written as an integer within range is placed (3.0,
      // 1e3 and 2^63 leave the version 0).
      case Role::kVersion: config_.version = number; break;
      case Role::kOption:
        if (member != nullptr && member->flag != nullptr) config_.options.*member->flag = flag;
        break;
      case Role::kFuzzyMaxEdits:
        config_.options.fuzzy.maxEdits = static_cast<uint32_t>(Within(member, number));
        break;
      case Role::kFuzzyMinWordLength:
        config_.options.fuzzy.minWordLength = static_cast<uint32_t>(Within(member, number));
        break;
      case Role::kVariableKey: variableKey_ = text; break;
      case Role::kVariableValue: variableValue_ = text; break;
      case Role::kPattern: patterns_.push_back(Utf8ToWide(text)); break;
      case Role::kWord: words_.insert(Utf8ToWide(text)); break;
      case Role::kIntentName: intent_.name = text; break;
      case Role::kBlackListEntry: intent_.blackList.push_back(Utf8ToWide(text)); break;
      case Role::kRule: intent_.regexRules.push_back(Utf8ToWide(text)); break;
      case Role::kSlotName: slot_.name = text; break;
      case Role::kSlotTag: slot_.tag = Name(text); break;
      // A later word of the same name replaces the earlier one's value.
      case Role::kValueWord: valueWords_[Utf8ToWide(entry_)] = Name(text); break;
      // A kind of the table; any other name is passed over.
      case Role::kValueKind:
      case Role::kBuiltin:
        if (const format::Choice* kind = format::FindChoice(format::kValueKinds, text)) {
          ValueKindMap& kinds = role == Role::kBuiltin ? config_.builtins : config_.valueKinds;
          kinds[Name(entry_)] = static_cast<ValueKind>(kind->value);
        }
        break;
      default: break;
    }
  }

  // A container of role placed under the map entry key (empty otherwise).
  void Open(Role role) {
    switch (role) {
      // Written at all, the option is on with its defaults.
      case Role::kFuzzy: config_.options.fuzzy = FuzzyMatching{.maxEdits = 1}; break;
      case Role::kVariable:
        variableKey_.reset();
        variableValue_.reset();
        break;
      case Role::kPatterns: patterns_.clear(); break;
      case Role::kWords: words_.clear(); break;
      case Role::kIntent:
        intent_ = IntentConfig{};
        intentTemplates_.reset();
        break;
      case Role::kSlot: slot_ = SlotConfig{}; break;
      case Role::kValueWords: valueWords_.clear(); break;
      default: break;
    }
  }

  // The end of a container of role placed under the map entry key, which
  // stands at span of the text. A later entry of the same name replaces
  // the whole entry an earlier one made.
  void Close(Role role, const std::string& key, TemplateMemberTexts::Span span) {
    switch (role) {
      case Role::kVariable:
        // Taken only with a string "key" and a string "value".
        if (variableKey_ && variableValue_) {
          config_.variableEntrys.push_back(
              VariableEntry{std::move(*variableKey_), Utf8ToWide(*variableValue_)});
        }
        break;
      case Role::kPatterns: config_.regexVocabMap[Name(key)] = std::move(patterns_); break;
      case Role::kWords: config_.vocabMap[Name(key)] = std::move(words_); break;
      case Role::kIntent:
        if (intentTemplates_) {
          templates_.templates[Name(key)] = *intentTemplates_;
        } else {
          templates_.templates.erase(key);
        }
        config_.intentMap[Name(key)] = std::move(intent_);
        break;
      case Role::kTemplateLists: templates_.lists = span; break;
      case Role::kTemplateRules: templates_.expansionRules = span; break;
      case Role::kSkipWords: templates_.skipWords = span; break;
      case Role::kTemplates: intentTemplates_ = span; break;
      case Role::kSlot: intent_.slots.push_back(std::move(slot_)); break;
      case Role::kValueWords: config_.values[Name(key)] = std::move(valueWords_); break;
      default: break;
    }
  }

  // The name of the map entry being read (a "values" word, a "valueKinds"
  // entry: scalars under a key).
  void Entry(const std::string& key) { entry_ = key; }

  const TemplateMemberTexts& templates() const { return templates_; }

 private:
  NluConfig& config_;
  std::optional<std::string> variableKey_;
  std::optional<std::string> variableValue_;
  std::vector<WString> patterns_;
  WordSet words_;
  IntentConfig intent_;
  SlotConfig slot_;
  std::map<WString, std::string> valueWords_;
  std::string entry_;
  TemplateMemberTexts templates_;
  std::optional<TemplateMemberTexts::Span> intentTemplates_;  // the intent being read
};

// The parser's handler: places each value by the format, for the builder
// (the engine's reading) or for the tree (the linter's).
class Placer : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Placer> {
 public:
  // Either builder or tree reading is set.
  Placer(const char* text, const rapidjson::StringStream& stream, ConfigBuilder* builder,
         format::ConfigTextRead* tree)
      : text_(text), stream_(stream), builder_(builder), tree_(tree) {}

  bool Null() { return Scalar(NodeKind::kNull, false, {}, false, 0, LiteralStart()); }
  bool Bool(bool b) { return Scalar(NodeKind::kBool, false, {}, b, 0, LiteralStart()); }
  bool Int(int v) { return Scalar(NodeKind::kNumber, true, {}, false, v, Here()); }
  bool Uint(unsigned v) { return Scalar(NodeKind::kNumber, true, {}, false, v, Here()); }
  bool Int64(int64_t v) { return Scalar(NodeKind::kNumber, true, {}, false, v, Here()); }
  bool Uint64(uint64_t v) {
    const bool fits = v <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    return Scalar(NodeKind::kNumber, fits, {}, false, fits ? static_cast<int64_t>(v) : 0, Here());
  }
  bool Double(double) { return Scalar(NodeKind::kNumber, false, {}, false, 0, Here()); }
  bool String(const char* s, rapidjson::SizeType length, bool) {
    return Scalar(NodeKind::kString, false, std::string_view(s, length), false, 0, Here());
  }
  bool Key(const char* s, rapidjson::SizeType length, bool) {
    if (ignored_ > 0) return true;
    MemberName(std::string_view(s, length), Here());
    return true;
  }
  // The iterative reader takes the bracket after the event.
  bool StartObject() { return Open(NodeKind::kObject, Here()); }
  bool StartArray() { return Open(NodeKind::kArray, Here()); }
  bool EndObject(rapidjson::SizeType) { return Close(); }
  bool EndArray(rapidjson::SizeType) { return Close(); }

  bool rootIsObject() const { return rootIsObject_; }
  bool tooDeep() const { return tooDeep_; }
  bool notUtf8() const { return notUtf8_; }

 private:
  // An object or array the format places.
  struct Frame {
    const ValueFormat* shape = nullptr;
    Role role = Role::kOther;
    bool isObject = false;
    size_t offset = 0;
    std::string key;      // the map entry this container is (up to a zero)
    uint64_t seen = 0;    // the fixed members met, by their index in the table
    uint64_t placed = 0;  // and those of them placed (of the right type)
    // Required members of another type: their index in the table, and
    // where the value stands.
    std::vector<std::pair<size_t, size_t>> wrong;
    size_t elements = 0;  // elements so far (arrays)
    // What the value after the last Key is: a fixed member, a map entry
    // (member null, entry true), or passed over (both off).
    const MemberFormat* next = nullptr;
    bool nextIsEntry = false;
    bool nextIsRepeat = false;  // a fixed member met before (the first counts)
    std::string nextName;       // the key up to its first zero character
    size_t nextNameOffset = 0;
    format::PathStep step;       // where the container stands in its parent
    ConfigNode* node = nullptr;  // the tree's node (the linter's reading)
    std::set<std::string> keys;  // the map's entries so far (the linter's reading)
  };

  size_t Here() const { return stream_.Tell(); }

  // Literals are taken from the stream itself: the position is just past
  // the token, which starts after the last character that cannot belong
  // to it. (Strings and numbers are read through a local copy of the
  // stream, written back only after the event: the position is still the
  // token's first character.)
  size_t LiteralStart() const {
    size_t i = Here();
    while (i > 0 && std::strchr("truefalsn", text_[i - 1]) != nullptr) --i;
    return i;
  }

  std::vector<format::PathStep> Path() const {
    std::vector<format::PathStep> path;
    for (size_t i = 1; i < frames_.size(); ++i) path.push_back(frames_[i].step);
    return path;
  }

  void Issue(FormatIssue issue) {
    if (tree_ != nullptr) tree_->issues.push_back(std::move(issue));
  }

  void MemberName(std::string_view name, size_t offset) {
    Frame& f = frames_.back();
    f.next = nullptr;
    f.nextIsEntry = false;
    f.nextIsRepeat = false;
    f.nextNameOffset = offset;
    // Names of fixed members are matched whole, as written; a map's entries
    // and the linter's names are taken up to their first zero character.
    f.nextName.assign(name.data(), UpToZero(name));
    if (f.shape->element != nullptr) {
      f.nextIsEntry = true;
      if (tree_ != nullptr && !f.keys.insert(f.nextName).second) {
        Issue({FormatIssue::Kind::kRepeatedEntry, offset, Path(), f.nextName});
      }
      return;
    }
    const std::span<const MemberFormat> members = f.shape->members;
    const MemberFormat* member = format::FindMember(members, name);
    if (member == nullptr) {
      // Named whole: a name that is a known one up to a zero character is
      // unknown all the same.
      FormatIssue issue{FormatIssue::Kind::kUnknownMember, offset, Path(), std::string(name)};
      issue.within = f.shape;
      Issue(std::move(issue));
      return;
    }
    const uint64_t bit = uint64_t{1} << (member - members.data());
    if ((f.seen & bit) != 0) {
      f.nextIsRepeat = true;  // said with the value's kind, at the value
      f.next = member;
      return;
    }
    f.seen |= bit;
    f.next = member;
  }

  // Where a value of kind actual goes: its format's shape when it is placed
  // there, else null (passed over). Records it in the tree and says why it
  // is passed over.
  const ValueFormat* Place(NodeKind actual, bool isInt64, std::string_view text, bool flag,
                           size_t offset, Role& role, const MemberFormat*& member) {
    if (frames_.empty()) {
      rootIsObject_ = actual == NodeKind::kObject;
      role = Role::kRoot;
      member = nullptr;
      if (tree_ != nullptr) {
        tree_->root = NewNode(actual, text, flag, offset);
        lastNode_ = tree_->root.get();
      }
      return rootIsObject_ ? &format::kRoot : nullptr;
    }
    Frame& f = frames_.back();
    const ValueFormat* shape = nullptr;
    format::PathStep step;
    member = nullptr;
    if (f.isObject) {
      if (f.nextIsRepeat) {
        FormatIssue issue{FormatIssue::Kind::kRepeatedMember, f.nextNameOffset, Path(), f.nextName};
        issue.actual = actual;
        issue.member = f.next;
        issue.valueOffset = offset;
        Issue(std::move(issue));
        return nullptr;
      }
      if (f.nextIsEntry) {
        shape = f.shape->element;
        step.key = f.nextName;
        role = ItemRole(f.role);
      } else if (f.next != nullptr) {
        shape = &f.next->value;
        member = f.next;
        step.member = f.next;
        role = MemberRole(f.role, f.next->name);
      } else {
        return nullptr;  // an unknown member
      }
    } else {
      shape = f.shape->element;
      step.index = f.elements++;
      step.isIndex = true;
      role = ItemRole(f.role);
    }
    if (tree_ != nullptr) {
      std::unique_ptr<ConfigNode> node = NewNode(actual, text, flag, offset);
      lastNode_ = node.get();
      if (f.isObject) {
        f.node->members.push_back(
            ConfigNode::Member{f.nextName, f.nextNameOffset, std::move(node)});
      } else {
        f.node->elements.push_back(std::move(node));
      }
    }
    // A value of several shapes takes the one of its JSON type.
    const ValueFormat* alternatives = shape;
    for (const ValueFormat& alternative : alternatives->anyOf) {
      if (HasType(alternative.type, actual, isInt64)) {
        shape = &alternative;
        break;
      }
    }
    if ((shape == alternatives && !shape->anyOf.empty()) ||
        !HasType(shape->type, actual, isInt64)) {
      if (member != nullptr && member->required) {
        // Said at the object's end, with what it lacks.
        f.wrong.emplace_back(member - f.shape->members.data(), offset);
      } else {
        std::vector<format::PathStep> path = Path();
        path.push_back(std::move(step));
        FormatIssue issue{FormatIssue::Kind::kWrongType, offset, std::move(path), {}};
        issue.actual = actual;
        issue.expected = shape->type;
        issue.shape = shape;
        Issue(std::move(issue));
      }
      return nullptr;
    }
    if (member != nullptr) {
      f.placed |= uint64_t{1} << (member - f.shape->members.data());
    }
    pendingStep_ = std::move(step);
    return shape;
  }

  std::unique_ptr<ConfigNode> NewNode(NodeKind kind, std::string_view text, bool flag,
                                      size_t offset) const {
    auto node = std::make_unique<ConfigNode>();
    node->kind = kind;
    node->offset = offset;
    if (kind == NodeKind::kString) {
      node->text.assign(text.data(), UpToZero(text));
    } else if (kind == NodeKind::kBool) {
      node->text = flag ? "true" : "false";
    }
    return node;
  }

  bool Scalar(NodeKind kind, bool isInt64, std::string_view text, bool flag, int64_t number,
              size_t offset) {
    if (ignored_ > 0) return true;
    Role role = Role::kOther;
    const MemberFormat* member = nullptr;
    const ConfigNode* before = lastNode_;
    const ValueFormat* shape = Place(kind, isInt64, text, flag, offset, role, member);
    // The linter's tree keeps an integer as its decimal text.
    if (tree_ != nullptr && lastNode_ != before && kind == NodeKind::kNumber && isInt64) {
      lastNode_->text = std::to_string(number);
    }
    if (shape == nullptr) {
      return builder_ == nullptr || !frames_.empty();  // a root that is no object ends it
    }
    if (tree_ != nullptr && kind == NodeKind::kString && !shape->choices.empty()) {
      const std::string name(text.data(), UpToZero(text));
      if (format::FindChoice(shape->choices, name) == nullptr) {
        std::vector<format::PathStep> path = Path();
        path.push_back(pendingStep_);
        FormatIssue issue{FormatIssue::Kind::kUnknownChoice, offset, std::move(path), name};
        issue.shape = shape;
        Issue(std::move(issue));
      }
    }
    if (builder_ == nullptr) return true;
    try {
      const Frame& f = frames_.back();
      if (f.isObject && f.nextIsEntry) builder_->Entry(f.nextName);
      // Up to the first zero character; a number's or a boolean's text is
      // empty, its data() may be null (which strnlen must not be given).
      builder_->Scalar(role, member, std::string(text.substr(0, text.find('\0'))), flag, number);
    } catch (const std::range_error&) {
      notUtf8_ = true;
      return false;
    }
    return true;
  }

  bool Open(NodeKind kind, size_t offset) {
    if (tree_ != nullptr && frames_.size() + ignored_ >= format::kMaxTreeDepth) {
      tooDeep_ = true;
      return false;
    }
    if (ignored_ > 0) {
      ++ignored_;
      return true;
    }
    Role role = Role::kOther;
    const MemberFormat* member = nullptr;
    const bool root = frames_.empty();
    std::string key;
    if (!root && frames_.back().isObject && frames_.back().nextIsEntry) {
      key = frames_.back().nextName;
    }
    const ValueFormat* shape = Place(kind, false, {}, false, offset, role, member);
    if (shape == nullptr) {
      if (root && builder_ != nullptr) return false;  // a root that is no object
      ++ignored_;
      return true;
    }
    Frame f;
    f.shape = shape;
    f.role = role;
    f.isObject = kind == NodeKind::kObject;
    f.offset = offset;
    f.key = std::move(key);
    f.node = lastNode_;
    f.step = std::move(pendingStep_);
    frames_.push_back(std::move(f));
    if (builder_ != nullptr) builder_->Open(role);
    return true;
  }

  bool Close() {
    if (ignored_ > 0) {
      --ignored_;
      return true;
    }
    Frame& f = frames_.back();
    if (f.isObject && tree_ != nullptr) Required(f);
    if (builder_ != nullptr) {
      try {
        // The closing bracket is taken after the event: here is where it stands.
        builder_->Close(f.role, f.key, {f.offset, Here() + 1});
      } catch (const std::range_error&) {
        notUtf8_ = true;
        return false;
      }
    }
    frames_.pop_back();
    return true;
  }

  // The required members the object of frame f lacks (or holds of another
  // type).
  void Required(const Frame& f) {
    const std::span<const MemberFormat> members = f.shape->members;
    for (size_t i = 0; i < members.size(); ++i) {
      if (!members[i].required || (f.placed & (uint64_t{1} << i)) != 0) continue;
      FormatIssue issue{FormatIssue::Kind::kMissingMember, f.offset, Path(), {}};
      issue.member = &members[i];
      issue.valueOffset = f.offset;
      for (const auto& [index, offset] : f.wrong) {
        if (index == i) issue.valueOffset = offset;
      }
      Issue(std::move(issue));
    }
  }

  const char* text_;
  const rapidjson::StringStream& stream_;
  ConfigBuilder* builder_;
  format::ConfigTextRead* tree_;
  std::vector<Frame> frames_;
  size_t ignored_ = 0;  // depth inside a value passed over
  format::PathStep pendingStep_;
  ConfigNode* lastNode_ = nullptr;
  bool rootIsObject_ = false;
  bool tooDeep_ = false;
  bool notUtf8_ = false;
};

// No table holds more members than the masks of Frame have bits.
static_assert(std::size(format::kRootMembers) <= 64 && std::size(format::kOptionMembers) <= 64 &&
              std::size(format::kFuzzyMembers) <= 64 && std::size(format::kIntentMembers) <= 64 &&
              std::size(format::kSlotMembers) <= 64 && std::size(format::kVariableMembers) <= 64 &&
              std::size(format::kTemplateGroupMembers) <= 64 &&
              std::size(format::kListMembers) <= 64 && std::size(format::kRangeMembers) <= 64 &&
              std::size(format::kListValueMembers) <= 64 &&
              std::size(format::kContextSlotMembers) <= 64);

// The configuration in text, or null; prints nothing.
NluConfigPtr ReadConfig(const std::string& text) {
  auto config = std::make_shared<NluConfig>();
  ConfigBuilder builder(*config);
  rapidjson::StringStream stream(text.c_str());
  Placer placer(text.c_str(), stream, &builder, nullptr);
  rapidjson::Reader reader;
  const rapidjson::ParseResult parsed =
      reader.Parse<rapidjson::kParseIterativeFlag>(stream, placer);
  if (parsed.IsError() || !placer.rootIsObject() || placer.notUtf8()) return nullptr;
  try {
    ReadTemplateMembersAt(text, builder.templates(), *config);
  } catch (const std::range_error&) {
    return nullptr;  // a template text or name that is not UTF-8
  }
  return config;
}

}  // namespace

NluConfigPtr ParseConfigJson(const std::string& text) {
  NluConfigPtr config = ReadConfig(text);
  if (!config) LogPrintf("json is error.");
  return config;
}

bool ReadsAsConfig(const std::string& text) { return ReadConfig(text) != nullptr; }

namespace format {

const ConfigNode* ConfigNode::Find(std::string_view name) const {
  for (const Member& m : members) {
    if (m.name == name) return m.value.get();
  }
  return nullptr;
}

const char* KindName(ConfigNode::Kind kind) {
  switch (kind) {
    case ConfigNode::Kind::kNull: return "null";
    case ConfigNode::Kind::kBool: return "a boolean";
    case ConfigNode::Kind::kNumber: return "a number";
    case ConfigNode::Kind::kString: return "a string";
    case ConfigNode::Kind::kArray: return "an array";
    case ConfigNode::Kind::kObject: return "an object";
  }
  return "a value";
}

ConfigTextRead ReadConfigTree(const std::string& text) {
  ConfigTextRead result;
  rapidjson::StringStream stream(text.c_str());
  Placer placer(text.c_str(), stream, nullptr, &result);
  rapidjson::Reader reader;
  const rapidjson::ParseResult parsed =
      reader.Parse<rapidjson::kParseIterativeFlag>(stream, placer);
  if (parsed.IsError()) {
    result.root.reset();
    result.issues.clear();
    result.errorOffset = parsed.Offset();
    result.error = placer.tooDeep()
                       ? "nested deeper than " + std::to_string(kMaxTreeDepth) + " levels"
                       : rapidjson::GetParseError_En(parsed.Code());
    // The parser's texts end with a full stop; ours go on after them.
    if (!result.error.empty() && result.error.back() == '.') result.error.pop_back();
  }
  return result;
}

}  // namespace format
}  // namespace lumen
