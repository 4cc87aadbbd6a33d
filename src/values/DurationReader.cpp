#include <array>

#include "values/NumberReader.h"
#include "values/ValueReaders.h"

namespace lumen {

namespace {

// Largest first: the order components must come in, and ISO 8601's.
enum Unit { kYear, kMonth, kWeek, kDay, kHour, kMinute, kSecond, kUnitCount };

// The amounts said, unit by unit.
class DurationParts {
 public:
  // False when unit does not come after every unit so far.
  bool Add(Unit unit, const Decimal& amount) {
    if (amount.negative() || (last_ >= 0 && unit <= last_)) return false;
    amounts_[unit] = amount;
    last_ = unit;
    return true;
  }

  // "an hour and a half", "一年半": half of the last unit more.
  bool AddHalf() { return AddPart(Decimal::Half()); }
  // "an hour and a quarter": part of the last unit more.
  bool AddPart(const Decimal& part) {
    if (last_ < 0) return false;
    amounts_[last_] = amounts_[last_]->Plus(part);
    return amounts_[last_].has_value();
  }

  bool empty() const { return last_ < 0; }

  // P...T..., or nothing past the digit cap.
  std::optional<std::string> Format() {
    if (amounts_[kWeek]) {
      std::optional<Decimal> days = amounts_[kWeek]->Times(7);
      if (!days || !Merge(kDay, *days)) return std::nullopt;
      amounts_[kWeek].reset();
    }
    if (!Spill(kYear, kMonth, 12) || !Spill(kDay, kHour, 24) || !Spill(kHour, kMinute, 60) ||
        !Spill(kMinute, kSecond, 60)) {
      return std::nullopt;
    }
    static constexpr std::array<char, kUnitCount> kDesignators = {'Y', 'M', 'W', 'D',
                                                                  'H', 'M', 'S'};
    std::string date = "P";
    std::string time;
    for (int unit = 0; unit < kUnitCount; ++unit) {
      const std::optional<Decimal>& amount = amounts_[unit];
      if (!amount || (spilled_[unit] && amount->IsZero())) continue;
      (unit >= kHour ? time : date) += amount->ToString() + kDesignators[unit];
    }
    if (!time.empty()) date += "T" + time;
    return date.size() > 1 ? std::optional<std::string>(date) : std::nullopt;
  }

 private:
  bool Merge(Unit unit, const Decimal& amount) {
    amounts_[unit] = amounts_[unit] ? amounts_[unit]->Plus(amount) : amount;
    return amounts_[unit].has_value();
  }

  // The fraction of from, in units of to (factor of them to one).
  bool Spill(Unit from, Unit to, uint32_t factor) {
    if (!amounts_[from] || amounts_[from]->IsInteger()) return true;
    std::optional<Decimal> part = amounts_[from]->FractionPart().Times(factor);
    amounts_[from] = amounts_[from]->IntegerPart();
    spilled_[from] = true;
    return part && Merge(to, *part);
  }

  std::array<std::optional<Decimal>, kUnitCount> amounts_;
  std::array<bool, kUnitCount> spilled_ = {};
  int last_ = -1;
};

// ---- English ---------------------------------------------------------------

std::optional<Unit> EnglishUnit(const ValueToken& token) {
  static constexpr std::pair<std::string_view, Unit> kUnits[] = {
      {"second", kSecond}, {"seconds", kSecond}, {"sec", kSecond},     {"secs", kSecond},
      {"s", kSecond},      {"minute", kMinute},  {"minutes", kMinute}, {"min", kMinute},
      {"mins", kMinute},   {"hour", kHour},      {"hours", kHour},     {"hr", kHour},
      {"hrs", kHour},      {"h", kHour},         {"m", kMinute},       {"day", kDay},
      {"days", kDay},      {"week", kWeek},      {"weeks", kWeek},     {"month", kMonth},
      {"months", kMonth},  {"year", kYear},      {"years", kYear},     {"yr", kYear},
      {"yrs", kYear},
  };
  if (token.kind != ValueToken::Kind::kWord) return std::nullopt;
  for (const auto& [word, unit] : kUnits) {
    if (token.text == word) return unit;
  }
  return std::nullopt;
}

// The amount before a unit: "a", "an", or a number.
std::optional<Decimal> EnglishAmount(std::span<const ValueToken> tokens) {
  if (tokens.size() == 1 && (tokens[0].Is("a") || tokens[0].Is("an"))) {
    return Decimal::FromInteger(1);
  }
  return tokens.empty() ? std::nullopt : ReadEnglishNumber(tokens);
}

bool IsAndAHalf(std::span<const ValueToken> tokens, size_t i, std::string_view half = "half") {
  return i + 2 < tokens.size() && tokens[i].Is("and") && tokens[i + 1].Is("a") &&
         tokens[i + 2].Is(half) && (i + 3 == tokens.size() || !EnglishUnit(tokens[i + 3]));
}

// One component from tokens[i]: "half an hour", or an amount and its unit.
bool ReadEnglishComponent(std::span<const ValueToken> tokens, size_t& i, DurationParts& parts) {
  if (i + 2 < tokens.size() && tokens[i].Is("half") &&
      (tokens[i + 1].Is("a") || tokens[i + 1].Is("an")) && EnglishUnit(tokens[i + 2])) {
    const Unit unit = *EnglishUnit(tokens[i + 2]);
    i += 3;
    return parts.Add(unit, Decimal::Half());
  }
  size_t end = i;
  while (end < tokens.size() && !EnglishUnit(tokens[end])) ++end;
  if (end == tokens.size()) return false;  // "twenty bananas"
  std::optional<Decimal> amount = EnglishAmount(tokens.subspan(i, end - i));
  if (!amount || !parts.Add(*EnglishUnit(tokens[end]), *amount)) return false;
  i = end + 1;
  if (IsAndAHalf(tokens, i)) {
    i += 3;
    return parts.AddHalf();
  }
  if (IsAndAHalf(tokens, i, "quarter")) {  // "an hour and a quarter"
    i += 3;
    return parts.AddPart(*Decimal::FromDigits("", "25"));
  }
  return true;
}

std::optional<std::string> ReadEnglishDuration(const ValueTokens& tokens) {
  DurationParts parts;
  for (size_t i = 0; i < tokens.size();) {
    // Joined by nothing, "and", "," or both ("1 hour, 2 minutes, and 3 seconds").
    if (!parts.empty() && tokens[i].IsSymbol(',')) ++i;
    if (!parts.empty() && i < tokens.size() && tokens[i].Is("and")) ++i;
    if (i == tokens.size() || !ReadEnglishComponent(tokens, i, parts)) return std::nullopt;
  }
  return parts.Format();
}

// ---- Chinese ---------------------------------------------------------------

struct ChineseUnitWord {
  WStringView word;
  Unit unit;
};

// Longer words first, so that "分钟" is taken whole.
constexpr ChineseUnitWord kChineseUnits[] = {
    {U"小时", kHour}, {U"钟头", kHour}, {U"分钟", kMinute}, {U"秒钟", kSecond}, {U"星期", kWeek},
    {U"礼拜", kWeek}, {U"分", kMinute}, {U"秒", kSecond},   {U"天", kDay},      {U"日", kDay},
    {U"周", kWeek},   {U"月", kMonth},  {U"年", kYear},
};

const ChineseUnitWord* ChineseUnitAt(WStringView text, size_t i) {
  for (const ChineseUnitWord& u : kChineseUnits) {
    if (text.substr(i, u.word.size()) == u.word) return &u;
  }
  return nullptr;
}

bool IsAmountCharacter(WChar c) {
  return (IsChineseNumberCharacter(c) && c != U'负' && c != U'負') || IsAsciiDigit(c) ||
         c == U'.' || c == U',';
}

// The amount from text[i]: "半", or a number with "个" and "半" after it.
// measureWord tells whether "个" (or "半") was said, which "月" needs.
std::optional<Decimal> ReadChineseAmount(WStringView text, size_t& i, bool& measureWord) {
  if (i < text.size() && text[i] == U'俩') {  // 两个
    ++i;
    measureWord = true;
    return Decimal::FromInteger(2);
  }
  if (i < text.size() && text[i] == U'半') {
    ++i;
    measureWord = true;
    if (i < text.size() && text[i] == U'个') ++i;
    return Decimal::Half();
  }
  const size_t start = i;
  while (i < text.size() && IsAmountCharacter(text[i])) ++i;
  if (i == start) return std::nullopt;
  std::optional<Decimal> amount = ReadNumber(text.substr(start, i - start));
  if (!amount || i >= text.size() || text[i] != U'个') return amount;
  ++i;
  measureWord = true;
  if (i < text.size() && text[i] == U'半') {  // "一个半小时"
    ++i;
    return amount->Plus(Decimal::Half());
  }
  return amount;
}

// A "半" after a unit ("一年半") adds half of it, unless it opens the next
// component ("一天半小时").
bool IsTrailingHalf(WStringView text, size_t i) {
  if (i >= text.size() || text[i] != U'半') return false;
  const size_t next = i + 1 < text.size() && text[i + 1] == U'个' ? i + 2 : i + 1;
  return ChineseUnitAt(text, next) == nullptr;
}

bool ReadChineseComponent(WStringView text, size_t& i, DurationParts& parts) {
  bool measureWord = false;
  std::optional<Decimal> amount = ReadChineseAmount(text, i, measureWord);
  // "一刻钟", "三刻": quarters of an hour, as minutes.
  if (amount && text.substr(i, 1) == U"刻") {
    i += text.substr(i, 2) == U"刻钟" ? 2 : 1;
    const std::optional<Decimal> minutes = amount->Times(15);
    return minutes && parts.Add(kMinute, *minutes);
  }
  const ChineseUnitWord* unit = amount ? ChineseUnitAt(text, i) : nullptr;
  if (unit == nullptr || (unit->unit == kMonth && !measureWord)) return false;
  if (!parts.Add(unit->unit, *amount)) return false;
  i += unit->word.size();
  if (IsTrailingHalf(text, i)) {
    ++i;
    // "一分半钟", "十秒半钟": the 钟 of 分钟 or 秒钟 after the half.
    if ((unit->word == U"分" || unit->word == U"秒") && text.substr(i, 1) == U"钟") ++i;
    return parts.AddHalf();
  }
  return true;
}

std::optional<std::string> ReadChineseDuration(WStringView text) {
  DurationParts parts;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == U' ') {
      ++i;
      continue;
    }
    // Joined by nothing, 又, 和, a comma (fullwidth ones are ',' here) or 、.
    if (!parts.empty() && (text[i] == U',' || text[i] == U'、')) {
      ++i;
      while (i < text.size() && text[i] == U' ') ++i;
    }
    if (!parts.empty() && i < text.size() && (text[i] == U'又' || text[i] == U'和')) ++i;
    if (i == text.size() || !ReadChineseComponent(text, i, parts)) return std::nullopt;
  }
  return parts.Format();
}

}  // namespace

std::optional<std::string> ReadDurationValue(WStringView text) {
  if (text.size() > kMaxValueTextLength) return std::nullopt;
  const WString normalized = NormalizeValueText(text);
  if (normalized.empty()) return std::nullopt;
  if (std::optional<ValueTokens> tokens = EnglishTokens(normalized)) {
    return ReadEnglishDuration(*tokens);
  }
  return ReadChineseDuration(normalized);
}

}  // namespace lumen
