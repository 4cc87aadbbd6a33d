#include "values/NumberReader.h"

#include <cstdint>
#include <limits>

namespace lumen {

namespace {

// ---- Digits ----------------------------------------------------------------

// The integer digits of text from i on, with ',' between groups of three
// ("1,000"); stops at the first other character. False when the groups are
// wrong ("1,00,0", ",100", "1000,000").
bool ReadIntegerDigits(WStringView text, size_t& i, std::string& digits) {
  size_t groupLength = 0;
  bool grouped = false;
  for (; i < text.size(); ++i) {
    const WChar c = text[i];
    if (IsAsciiDigit(c)) {
      digits.push_back(static_cast<char>(c));
      ++groupLength;
    } else if (c == U',') {
      if (groupLength == 0 || (grouped ? groupLength != 3 : groupLength > 3)) return false;
      grouped = true;
      groupLength = 0;
    } else {
      break;
    }
  }
  return !grouped || groupLength == 3;
}

// ---- English ---------------------------------------------------------------

enum class WordKind { kOnes, kTeen, kTens, kHundred, kScale, kAnd, kA };

struct NumberWord {
  std::string_view word;
  WordKind kind;
  uint64_t value;
};

constexpr NumberWord kNumberWords[] = {
    {"one", WordKind::kOnes, 1},
    {"two", WordKind::kOnes, 2},
    {"three", WordKind::kOnes, 3},
    {"four", WordKind::kOnes, 4},
    {"five", WordKind::kOnes, 5},
    {"six", WordKind::kOnes, 6},
    {"seven", WordKind::kOnes, 7},
    {"eight", WordKind::kOnes, 8},
    {"nine", WordKind::kOnes, 9},
    {"ten", WordKind::kTeen, 10},
    {"eleven", WordKind::kTeen, 11},
    {"twelve", WordKind::kTeen, 12},
    {"thirteen", WordKind::kTeen, 13},
    {"fourteen", WordKind::kTeen, 14},
    {"fifteen", WordKind::kTeen, 15},
    {"sixteen", WordKind::kTeen, 16},
    {"seventeen", WordKind::kTeen, 17},
    {"eighteen", WordKind::kTeen, 18},
    {"nineteen", WordKind::kTeen, 19},
    {"twenty", WordKind::kTens, 20},
    {"thirty", WordKind::kTens, 30},
    {"forty", WordKind::kTens, 40},
    {"fifty", WordKind::kTens, 50},
    {"sixty", WordKind::kTens, 60},
    {"seventy", WordKind::kTens, 70},
    {"eighty", WordKind::kTens, 80},
    {"ninety", WordKind::kTens, 90},
    {"hundred", WordKind::kHundred, 100},
    {"thousand", WordKind::kScale, 1'000},
    {"million", WordKind::kScale, 1'000'000},
    {"billion", WordKind::kScale, 1'000'000'000},
    {"and", WordKind::kAnd, 0},
    {"a", WordKind::kA, 1},
    {"an", WordKind::kA, 1},
};

const NumberWord* FindNumberWord(const ValueToken& token) {
  if (token.kind != ValueToken::Kind::kWord) return nullptr;
  for (const NumberWord& w : kNumberWords) {
    if (w.word == token.text) return &w;
  }
  return nullptr;
}

bool IsSmallWord(const ValueToken& token) {
  const NumberWord* w = FindNumberWord(token);
  return w != nullptr &&
         (w->kind == WordKind::kOnes || w->kind == WordKind::kTeen || w->kind == WordKind::kTens);
}

// The words a leading "a" may stand before: "a hundred", "a dozen".
bool TakesA(const ValueToken& token) {
  const NumberWord* w = FindNumberWord(token);
  return token.Is("dozen") ||
         (w != nullptr && (w->kind == WordKind::kHundred || w->kind == WordKind::kScale));
}

// A digit word after "point": "two point zero five".
int DigitWordValue(const ValueToken& token) {
  if (token.Is("zero") || token.Is("oh") || token.Is("o")) return 0;
  const NumberWord* w = FindNumberWord(token);
  return w != nullptr && w->kind == WordKind::kOnes ? static_cast<int>(w->value) : -1;
}

// An English integer, word by word: groups below a thousand (with their
// hundreds) joined by decreasing scales.
class EnglishInteger {
 public:
  // Reads from tokens[pos] on and leaves pos at the first token that does
  // not continue the integer. Nothing when no word was read or one breaks
  // the grammar ("five twenty", "thousand two million").
  std::optional<uint64_t> Read(std::span<const ValueToken> tokens, size_t& pos) {
    for (; pos < tokens.size(); ++pos) {
      const NumberWord* w = FindNumberWord(tokens[pos]);
      if (w == nullptr) break;
      const ValueToken* next = pos + 1 < tokens.size() ? &tokens[pos + 1] : nullptr;
      if (w->kind == WordKind::kA) {
        if (last_ != Last::kNone || next == nullptr || !TakesA(*next)) break;
        group_ = 1;
        last_ = Last::kOnes;
      } else if (w->kind == WordKind::kAnd) {
        // "and" belongs to the integer only before more of it: "one
        // hundred and two", not "one and a half".
        if ((last_ != Last::kHundred && last_ != Last::kScale) || next == nullptr ||
            !IsSmallWord(*next)) {
          break;
        }
        last_ = Last::kAnd;
      } else if (!Take(*w)) {
        return std::nullopt;
      }
    }
    if (last_ == Last::kNone) return std::nullopt;
    if (group_ >= lastScale_) return std::nullopt;  // "one thousand twelve hundred"
    return total_ + group_;
  }

 private:
  enum class Last { kNone, kOnes, kTeen, kTens, kTensOnes, kHundred, kScale, kAnd };

  bool OpensSmall() const {
    return last_ == Last::kNone || last_ == Last::kHundred || last_ == Last::kScale ||
           last_ == Last::kAnd;
  }

  bool Take(const NumberWord& w) {
    switch (w.kind) {
      case WordKind::kOnes:
        if (last_ != Last::kTens && !OpensSmall()) return false;
        last_ = last_ == Last::kTens ? Last::kTensOnes : Last::kOnes;
        group_ += w.value;
        return true;
      case WordKind::kTeen:
      case WordKind::kTens:
        if (!OpensSmall()) return false;
        last_ = w.kind == WordKind::kTeen ? Last::kTeen : Last::kTens;
        group_ += w.value;
        return true;
      case WordKind::kHundred:
        if (hundred_ || group_ == 0 || OpensSmall()) return false;
        group_ *= 100;
        hundred_ = true;
        last_ = Last::kHundred;
        return true;
      case WordKind::kScale:
        if (group_ == 0 || group_ >= 1000 || w.value >= lastScale_ || last_ == Last::kAnd) {
          return false;
        }
        total_ += group_ * w.value;
        group_ = 0;
        hundred_ = false;
        lastScale_ = w.value;
        last_ = Last::kScale;
        return true;
      default: return false;
    }
  }

  uint64_t total_ = 0;
  uint64_t group_ = 0;
  uint64_t lastScale_ = std::numeric_limits<uint64_t>::max();
  bool hundred_ = false;
  Last last_ = Last::kNone;
};

std::optional<Decimal> DigitToken(const ValueToken& token) {
  WString wide(token.text.begin(), token.text.end());
  return ReadDigitNumber(wide);
}

// A digit token, with one scale word after it: "2 million", "1.5 thousand".
std::optional<Decimal> ReadScaledDigits(std::span<const ValueToken> tokens, size_t& pos) {
  std::optional<Decimal> value = DigitToken(tokens[pos++]);
  if (!value || value->negative() || pos == tokens.size()) return value;
  static constexpr std::pair<std::string_view, int> kScales[] = {
      {"hundred", 2}, {"thousand", 3}, {"million", 6}, {"billion", 9}};
  for (const auto& [word, exponent] : kScales) {
    if (tokens[pos].Is(word)) {
      ++pos;
      return value->Shifted(exponent);
    }
  }
  if (tokens[pos].Is("dozen")) {
    ++pos;
    return value->Times(12);
  }
  return value;
}

bool IsAndAHalf(std::span<const ValueToken> tokens, size_t pos) {
  return pos + 2 < tokens.size() && tokens[pos].Is("and") && tokens[pos + 1].Is("a") &&
         tokens[pos + 2].Is("half");
}

// What follows an integer: "point" and digit words, or "and a half".
std::optional<Decimal> ReadEnglishFraction(std::span<const ValueToken> tokens, size_t& pos,
                                           uint64_t integer) {
  std::optional<Decimal> value = Decimal::FromInteger(integer);
  if (pos < tokens.size() && tokens[pos].Is("point")) {
    std::string fraction;
    for (++pos; pos < tokens.size() && DigitWordValue(tokens[pos]) >= 0; ++pos) {
      fraction.push_back(static_cast<char>('0' + DigitWordValue(tokens[pos])));
    }
    if (fraction.empty()) return std::nullopt;
    return Decimal::FromDigits(std::to_string(integer), fraction);
  }
  if (IsAndAHalf(tokens, pos)) {
    pos += 3;
    return value->Plus(Decimal::Half());
  }
  return value;
}

// A number without its sign.
std::optional<Decimal> ReadEnglishMagnitude(std::span<const ValueToken> tokens, size_t& pos) {
  if (tokens[pos].kind == ValueToken::Kind::kNumber) {
    std::optional<Decimal> value = ReadScaledDigits(tokens, pos);
    // "1 and a half", as "one and a half".
    if (value && value->IsInteger() && !value->negative() && IsAndAHalf(tokens, pos)) {
      pos += 3;
      return value->Plus(Decimal::Half());
    }
    return value;
  }
  if (pos + 2 < tokens.size() && tokens[pos].Is("half") && tokens[pos + 1].Is("a") &&
      tokens[pos + 2].Is("dozen")) {
    pos += 3;
    return Decimal::FromInteger(6);  // "half a dozen"
  }
  if (tokens[pos].Is("half")) {
    ++pos;
    return Decimal::Half();
  }
  if (pos + 1 < tokens.size() && tokens[pos].Is("a") && tokens[pos + 1].Is("half")) {
    pos += 2;
    return Decimal::Half();
  }
  uint64_t integer = 0;
  if (tokens[pos].Is("zero")) {
    ++pos;
  } else {
    std::optional<uint64_t> read = EnglishInteger().Read(tokens, pos);
    if (!read) return std::nullopt;
    integer = *read;
  }
  if (pos < tokens.size() && tokens[pos].Is("dozen")) {
    ++pos;
    return Decimal::FromInteger(integer * 12);
  }
  const bool pointed = pos < tokens.size() && tokens[pos].Is("point");
  std::optional<Decimal> value = ReadEnglishFraction(tokens, pos, integer);
  // "two point five million": a fraction below a thousand, then one scale.
  if (value && pointed && integer < 1000 && pos < tokens.size()) {
    static constexpr std::pair<std::string_view, int> kScales[] = {
        {"thousand", 3}, {"million", 6}, {"billion", 9}};
    for (const auto& [word, exponent] : kScales) {
      if (tokens[pos].Is(word)) {
        ++pos;
        return value->Shifted(exponent);
      }
    }
  }
  return value;
}

// ---- Chinese ---------------------------------------------------------------

constexpr uint64_t kWan = 10'000;
constexpr uint64_t kYi = 100'000'000;

int ChineseDigit(WChar c) {
  switch (c) {
    case U'〇':
    case U'零': return 0;
    case U'一': return 1;
    case U'二':
    case U'两':
    case U'兩': return 2;
    case U'三': return 3;
    case U'四': return 4;
    case U'五': return 5;
    case U'六': return 6;
    case U'七': return 7;
    case U'八': return 8;
    case U'九': return 9;
    default: return -1;
  }
}

bool IsLiang(WChar c) { return c == U'两' || c == U'兩'; }

uint64_t ChineseUnit(WChar c) {
  switch (c) {
    case U'十': return 10;
    case U'百': return 100;
    case U'千': return 1'000;
    case U'万':
    case U'萬': return kWan;
    case U'亿':
    case U'億': return kYi;
    default: return 0;
  }
}

int UnitExponent(uint64_t unit) {
  int exponent = 0;
  for (; unit > 1; unit /= 10) ++exponent;
  return exponent;
}

// An integer in Chinese numerals, character by character: sections below
// 万 (千 百 十 decreasing, 零 filling a gap), joined by 万 and 亿.
class ChineseInteger {
 public:
  // run: how many ASCII digits said it (0 for a numeral).
  bool Digit(uint64_t value, bool liang, size_t run = 0) {
    if (pending_ > 0) return false;  // "一二" (digit by digit is read elsewhere)
    pending_ = static_cast<int64_t>(value);
    pendingLiang_ = liang;
    pendingRun_ = run;
    return true;
  }

  bool Zero() {
    if (pending_ > 0) return false;
    pending_ = 0;
    pendingLiang_ = false;
    afterZero_ = true;
    return true;
  }

  bool Unit(uint64_t unit) { return unit >= kWan ? Big(unit) : Small(unit); }

  std::optional<uint64_t> Finish() const {
    uint64_t tail = 0;
    if (pending_ < 0 && lastUnit_ == 0) return std::nullopt;   // nothing read
    if (pending_ == 0 && lastUnit_ != 0) return std::nullopt;  // "一百零"
    if (pending_ > 0) {
      const auto digit = static_cast<uint64_t>(pending_);
      if (pendingRun_ == 4 && lastUnit_ == kWan && section_ == 0) {
        // "1万5000", "1万0500": four ASCII digits after 万 are the section
        // below it ("3万25" stays unread: 30025 or 32500?).
        return high_ + wan_ * kWan + digit;
      }
      if (lastUnit_ != 0 && (pendingLiang_ || pending_ > 9)) return std::nullopt;  // "十两"
      // "一百五" is 150, "三万五" 35000: a last digit right after a unit
      // counts one place below it.
      tail = !afterZero_ && lastUnit_ >= 100 ? digit * (lastUnit_ / 10) : digit;
    }
    return high_ + wan_ * kWan + section_ + tail;
  }

 private:
  bool Small(uint64_t unit) {
    uint64_t digit = 0;
    if (pending_ < 0 || (pending_ == 0 && afterZero_ && unit == 10)) {
      // "十五" is 一十五, "一千零十" 一千零一十.
      if (unit != 10 || (section_ != 0 && pending_ < 0)) return false;
      digit = 1;
    } else if (pending_ == 0 || pending_ > 9) {
      return false;
    } else {
      digit = static_cast<uint64_t>(pending_);
    }
    if (unit >= lastSmall_) return false;
    section_ += digit * unit;
    lastSmall_ = unit;
    Close(unit);
    return true;
  }

  bool Big(uint64_t unit) {
    if (pending_ > 9 && section_ != 0) return false;  // "3千12万"
    const uint64_t value = section_ + (pending_ > 0 ? static_cast<uint64_t>(pending_) : 0);
    if (unit == kWan) {
      if (sawWan_ || value == 0) return false;
      wan_ = value;
      sawWan_ = true;
    } else {
      // The 万 of a segment stays below its 亿: "三万五千亿", "一万亿".
      if (sawYi_) return false;
      const uint64_t segment = wan_ * kWan + value;
      if (segment == 0) return false;
      high_ = segment * kYi;
      wan_ = 0;
      sawWan_ = false;
      sawYi_ = true;
    }
    section_ = 0;
    lastSmall_ = kWan;
    Close(unit);
    return true;
  }

  void Close(uint64_t unit) {
    pending_ = -1;
    pendingLiang_ = false;
    pendingRun_ = 0;
    afterZero_ = false;
    lastUnit_ = unit;
  }

  uint64_t high_ = 0;     // the 亿 part, times 10^8
  uint64_t wan_ = 0;      // the 万 part of the current 亿 segment
  uint64_t section_ = 0;  // below 万
  int64_t pending_ = -1;  // a digit waiting for its unit; -1 none
  bool pendingLiang_ = false;
  size_t pendingRun_ = 0;
  bool afterZero_ = false;
  bool sawWan_ = false;
  bool sawYi_ = false;
  uint64_t lastSmall_ = kWan;  // the section's last unit: units decrease
  uint64_t lastUnit_ = 0;      // the last unit of any size
};

std::optional<uint64_t> ReadChineseInteger(WStringView text) {
  ChineseInteger integer;
  for (size_t i = 0; i < text.size();) {
    const WChar c = text[i];
    bool ok = false;
    if (IsAsciiDigit(c)) {
      // A run of ASCII digits is one digit, or a section before 万 or 亿.
      uint64_t value = 0;
      const size_t start = i;
      for (; i < text.size() && IsAsciiDigit(text[i]); ++i) value = value * 10 + (text[i] - U'0');
      if (i - start > 4) return std::nullopt;
      if (!integer.Digit(value, false, i - start)) return std::nullopt;
      continue;
    }
    const int digit = ChineseDigit(c);
    if (digit == 0) {
      ok = integer.Zero();
    } else if (digit > 0) {
      ok = integer.Digit(static_cast<uint64_t>(digit), IsLiang(c));
    } else if (ChineseUnit(c) != 0) {
      ok = integer.Unit(ChineseUnit(c));
    }
    if (!ok) return std::nullopt;
    ++i;
  }
  return integer.Finish();
}

// "二〇二五", "一一": two or more digits, no unit, read one by one.
std::optional<std::string> ReadDigitByDigit(WStringView text) {
  if (text.size() < 2) return std::nullopt;
  std::string digits;
  for (WChar c : text) {
    const int digit = ChineseDigit(c);
    if (digit < 0 || IsLiang(c)) return std::nullopt;
    digits.push_back(static_cast<char>('0' + digit));
  }
  return digits;
}

// "3.5万", "1.2亿", "2千万": ASCII digits, then units only.
std::optional<Decimal> ReadMixed(WStringView text) {
  size_t i = 0;
  std::string intDigits;
  std::string fracDigits;
  for (; i < text.size() && IsAsciiDigit(text[i]); ++i)
    intDigits.push_back(static_cast<char>(text[i]));
  if (intDigits.empty()) return std::nullopt;
  if (i < text.size() && text[i] == U'.') {
    for (++i; i < text.size() && IsAsciiDigit(text[i]); ++i) {
      fracDigits.push_back(static_cast<char>(text[i]));
    }
    if (fracDigits.empty()) return std::nullopt;
  }
  if (i == text.size()) return std::nullopt;
  int exponent = 0;
  for (; i < text.size(); ++i) {
    const uint64_t unit = ChineseUnit(text[i]);
    if (unit == 0) return std::nullopt;
    exponent += UnitExponent(unit);
    if (exponent > 16) return std::nullopt;
  }
  std::optional<Decimal> value = Decimal::FromDigits(intDigits, fracDigits);
  return value ? value->Shifted(exponent) : std::nullopt;
}

// The digits after 点: Chinese digits (not 两) or ASCII ones.
std::optional<std::string> ReadChineseFraction(WStringView text) {
  std::string digits;
  for (WChar c : text) {
    const int digit = IsAsciiDigit(c) ? static_cast<int>(c - U'0') : ChineseDigit(c);
    if (digit < 0 || IsLiang(c)) return std::nullopt;
    digits.push_back(static_cast<char>('0' + digit));
  }
  if (digits.empty()) return std::nullopt;
  return digits;
}

}  // namespace

std::optional<Decimal> ReadDigitNumber(WStringView text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == U'+' || text[i] == U'-')) negative = text[i++] == U'-';
  std::string intDigits;
  std::string fracDigits;
  if (!ReadIntegerDigits(text, i, intDigits)) return std::nullopt;
  if (i < text.size() && text[i] == U'.') {
    for (++i; i < text.size() && IsAsciiDigit(text[i]); ++i) {
      fracDigits.push_back(static_cast<char>(text[i]));
    }
    if (fracDigits.empty()) return std::nullopt;  // "1."
  }
  if (i != text.size() || (intDigits.empty() && fracDigits.empty())) return std::nullopt;
  return Decimal::FromDigits(intDigits, fracDigits, negative);
}

std::optional<Decimal> ReadEnglishNumber(std::span<const ValueToken> tokens) {
  size_t pos = 0;
  bool negative = false;
  if (pos < tokens.size() &&
      (tokens[pos].Is("minus") || tokens[pos].Is("negative") || tokens[pos].IsSymbol('-'))) {
    negative = true;
    ++pos;
  } else if (pos < tokens.size() && (tokens[pos].Is("plus") || tokens[pos].IsSymbol('+'))) {
    ++pos;
  }
  if (pos >= tokens.size()) return std::nullopt;
  std::optional<Decimal> value = ReadEnglishMagnitude(tokens, pos);
  if (!value || pos != tokens.size() || (negative && value->negative())) return std::nullopt;
  return negative ? value->Negated() : value;
}

std::optional<Decimal> ReadChineseNumber(WStringView text) {
  bool negative = false;
  if (!text.empty() && (text[0] == U'负' || text[0] == U'負')) {
    negative = true;
    text.remove_prefix(1);
  }
  if (std::optional<Decimal> mixed = ReadMixed(text)) {
    return negative ? mixed->Negated() : mixed;
  }
  const size_t point = text.find(U'点');
  std::string fraction;
  if (point != WStringView::npos) {
    std::optional<std::string> digits = ReadChineseFraction(text.substr(point + 1));
    if (!digits) return std::nullopt;
    fraction = *digits;
    text = text.substr(0, point);
  }
  std::string integer;
  if (std::optional<std::string> digits = ReadDigitByDigit(text)) {
    integer = *digits;
  } else if (std::optional<uint64_t> value = ReadChineseInteger(text)) {
    integer = std::to_string(*value);
  } else {
    return std::nullopt;
  }
  return Decimal::FromDigits(integer, fraction, negative);
}

bool IsChineseNumberCharacter(WChar c) {
  return ChineseDigit(c) >= 0 || ChineseUnit(c) != 0 || c == U'点' || c == U'负' || c == U'負';
}

std::optional<Decimal> ReadNumber(WStringView text) {
  if (text.size() > kMaxValueTextLength) return std::nullopt;
  const WString normalized = NormalizeValueText(text);
  if (normalized.empty()) return std::nullopt;
  if (std::optional<Decimal> digits = ReadDigitNumber(normalized)) return digits;
  if (std::optional<ValueTokens> tokens = EnglishTokens(normalized)) {
    return ReadEnglishNumber(*tokens);
  }
  return ReadChineseNumber(normalized);
}

}  // namespace lumen
