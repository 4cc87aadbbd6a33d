#include "values/ValueStretches.h"

#include <algorithm>
#include <string_view>

#include "common/UnicodeProperties.h"
#include "values/NumberReader.h"
#include "values/ValueReaders.h"
#include "values/ValueText.h"

namespace lumen {

namespace {

// The English words the readers take (NumberReader.cpp, PercentReader.cpp,
// DurationReader.cpp), case folded: a letter run of another word ends a run
// of pieces.
constexpr std::string_view kValueWords[] = {
    "a",       "an",       "and",      "billion", "cent",      "day",     "days",   "dozen",
    "eight",   "eighteen", "eighty",   "eleven",  "fifteen",   "fifty",   "five",   "forty",
    "four",    "fourteen", "h",        "half",    "hour",      "hours",   "hr",     "hrs",
    "hundred", "m",        "million",  "min",     "mins",      "minus",   "minute", "minutes",
    "month",   "months",   "negative", "nine",    "nineteen",  "ninety",  "o",      "oh",
    "one",     "per",      "percent",  "plus",    "point",     "quarter", "s",      "sec",
    "second",  "seconds",  "secs",     "seven",   "seventeen", "seventy", "six",    "sixteen",
    "sixty",   "ten",      "thirteen", "thirty",  "thousand",  "three",   "twelve", "twenty",
    "two",     "week",     "weeks",    "year",    "years",     "yr",      "yrs",    "zero",
};

static_assert(std::is_sorted(std::begin(kValueWords), std::end(kValueWords)));

// The English words of the date and time readers (DateTimeReader.cpp),
// durations and numbers up to the hundreds included.
constexpr std::string_view kDateWords[] = {
    "a",         "about",       "after",      "afternoon",  "ago",       "am",         "an",
    "and",       "apr",         "april",      "around",     "at",        "aug",        "august",
    "before",    "clock",       "coming",     "day",        "days",      "dec",        "december",
    "eight",     "eighteen",    "eighteenth", "eighth",     "eleven",    "eleventh",   "evening",
    "feb",       "february",    "fifteen",    "fifteenth",  "fifth",     "fifty",      "first",
    "five",      "for",         "forty",      "four",       "fourteen",  "fourteenth", "fourth",
    "fri",       "friday",      "from",       "h",          "half",      "hence",      "hour",
    "hours",     "hr",          "hrs",        "hundred",    "in",        "jan",        "january",
    "jul",       "july",        "jun",        "june",       "last",      "later",      "m",
    "mar",       "march",       "may",        "midday",     "midnight",  "min",        "mins",
    "minute",    "minutes",     "mon",        "monday",     "month",     "months",     "morning",
    "nd",        "next",        "night",      "nine",       "nineteen",  "nineteenth", "ninth",
    "noon",      "nov",         "november",   "now",        "o",         "oct",        "october",
    "of",        "oh",          "on",         "one",        "p",         "past",       "pm",
    "quarter",   "rd",          "right",      "s",          "sat",       "saturday",   "sec",
    "second",    "seconds",     "secs",       "sep",        "sept",      "september",  "seven",
    "seventeen", "seventeenth", "seventh",    "six",        "sixteen",   "sixteenth",  "sixth",
    "st",        "sun",         "sunday",     "t",          "ten",       "tenth",      "th",
    "the",       "third",       "thirteen",   "thirteenth", "thirtieth", "thirty",     "this",
    "thousand",  "three",       "thu",        "thur",       "thurs",     "thursday",   "till",
    "tmrw",      "to",          "today",      "tomorrow",   "tonight",   "tue",        "tues",
    "tuesday",   "twelfth",     "twelve",     "twentieth",  "twenty",    "two",        "wed",
    "wednesday", "week",        "weeks",      "year",       "years",     "yesterday",  "yr",
    "yrs",       "z",           "zero",
};

static_assert(std::is_sorted(std::begin(kDateWords), std::end(kDateWords)));

bool IsValueWord(std::string_view folded, bool dates) {
  if (dates) return std::binary_search(std::begin(kDateWords), std::end(kDateWords), folded);
  return std::binary_search(std::begin(kValueWords), std::end(kValueWords), folded);
}

// The Chinese characters of the date and time readers besides the numerals
// and the duration units: days, weekdays, parts of the day, clock words.
bool IsChineseDateCharacter(WChar c) {
  static constexpr WStringView kDateCharacters =
      U"今明后昨前大晚早上下午中凌晨夜深清傍正点号这本整刻以之时";
  return kDateCharacters.find(c) != WStringView::npos;
}

// The Chinese characters of the readers: numerals, units, the duration
// units and measure words, the joiners, the percent marker.
bool IsChineseValueCharacter(WChar c) {
  if (IsChineseNumberCharacter(c)) return true;
  static constexpr WStringView kOthers = U"半个又和小时钟头分秒天日周星期礼拜月年之俩刻，、％";
  return kOthers.find(c) != WStringView::npos;
}

// Fullwidth ASCII forms as ASCII, for telling pieces apart.
WChar Narrowed(WChar c) { return c >= U'\uFF01' && c <= U'\uFF5E' ? c - 0xFEE0 : c; }

bool IsAsciiLetter(WChar c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

}  // namespace

void ValueStretchReader::Cut(WStringView query, ValueKind kind, QueryBudget& budget) {
  budget.Charge(query.size() + 1);
  text_ = query;
  dates_ = IsDateTimeKind(kind);
  pieces_.clear();
  const size_t n = query.size();
  auto at = [&](size_t i) { return i < n ? Narrowed(query[i]) : WChar{0}; };
  for (size_t i = 0; i < n;) {
    const WChar c = at(i);
    const auto start = static_cast<uint32_t>(i);
    if (IsWhiteSpace(c)) {
      ++i;
      continue;
    }
    if (IsAsciiLetter(c)) {
      std::string word;
      for (; i < n && IsAsciiLetter(at(i)); ++i) {
        word.push_back(static_cast<char>(SimpleCaseFold(at(i))));
      }
      pieces_.push_back(Piece{start, static_cast<uint32_t>(i), IsValueWord(word, dates_), true});
      continue;
    }
    if (IsAsciiDigit(c)) {
      ++i;
      while (i < n && (IsAsciiDigit(at(i)) ||
                       ((at(i) == U',' || at(i) == U'.') && IsAsciiDigit(at(i + 1))))) {
        ++i;
      }
      pieces_.push_back(Piece{start, static_cast<uint32_t>(i), true, true});
      continue;
    }
    ++i;
    const bool mark = c == U'%' || c == U'+' || c == U'-' || c == U',' || c == U'.' ||
                      c == U'\u2212' || (dates_ && (c == U':' || c == U'\''));
    if (mark || IsChineseValueCharacter(c) || (dates_ && IsChineseDateCharacter(c))) {
      pieces_.push_back(Piece{start, start + 1, true, false});
    } else {
      pieces_.push_back(Piece{start, start + 1, false, IsWordCharacter(c)});
    }
  }
}

bool ValueStretchReader::Glued(size_t p) const {
  return p + 1 < pieces_.size() && pieces_[p].end == pieces_[p + 1].start && pieces_[p].alnum &&
         pieces_[p + 1].alnum;
}

void ValueStretchReader::At(uint32_t start, ValueKind kind, QueryBudget& budget,
                            std::vector<Reading>& out) const {
  out.clear();
  // Whether a stretch reads as a date does not depend on the instant it is
  // resolved against: the tagger reads against a fixed one, the resolver
  // against the query's own.
  static const ReferenceTime kReference = *ReferenceTime::FromIso("2027-01-04T12:00:00Z");
  const auto it = std::lower_bound(pieces_.begin(), pieces_.end(), start,
                                   [](const Piece& p, uint32_t s) { return p.start < s; });
  if (it == pieces_.end() || it->start != start) return;
  const auto i = static_cast<size_t>(it - pieces_.begin());
  if (!MayStart(i)) return;
  const size_t count = pieces_.size();
  for (size_t j = i; j < count && j - i < kMaxStretchPieces && pieces_[j].known; ++j) {
    const uint32_t length = pieces_[j].end - start;
    if (length > kMaxValueTextLength) break;
    if (Glued(j)) continue;
    budget.Charge(length + 1);
    if (std::optional<std::string> value =
            ReadValue(kind, text_.substr(start, length), &kReference)) {
      out.push_back(Reading{length, std::move(*value)});
    }
  }
}

void ValueStretchReader::Trim() {
  if (pieces_.capacity() > (size_t{1} << 16)) std::vector<Piece>().swap(pieces_);
}

void FindValueStretches(WStringView query, ValueKind kind, QueryBudget& budget,
                        std::vector<ValueStretch>& out) {
  thread_local ValueStretchReader reader;
  thread_local std::vector<ValueStretchReader::Reading> readings;
  struct Trim {
    ~Trim() { reader.Trim(); }
  } trim;
  reader.Cut(query, kind, budget);
  reader.ForEachStart([&](uint32_t start) {
    reader.At(start, kind, budget, readings);
    for (const ValueStretchReader::Reading& r : readings) {
      out.push_back(ValueStretch{start, r.length});
    }
  });
}

}  // namespace lumen
