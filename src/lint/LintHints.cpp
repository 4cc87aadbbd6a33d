/*
 * Works out advice for two kinds of slip: a misspelt name, and a rule that borrows notation its
 * grammar does not have. ClosestName lower-cases the name, measures it against the forms that
 * Forms makes of each known name and keeps the lowest rank. MisreadRuleForms hands the rule to a
 * RuleScan, which walks it once by byte index: the handlers add finished messages, while Run and
 * Bracket decide how far to advance. Nothing is kept between calls.
 */
#include "lint/LintHints.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>

#include "support/TextPosition.h"

namespace lumen::lint {

namespace {

// Compares against the ASCII range directly, so the result does not depend on the locale and the
// bytes of a UTF-8 sequence pass through unchanged.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), Lower);
  return out;
}

// Levenshtein distance over bytes, stopping early once it passes limit
// (any value above limit is returned as limit + 1).
size_t Distance(std::string_view a, std::string_view b, size_t limit) {
  // The difference in length is a lower bound on the edits, so a pair too far apart is rejected
  // before the row is allocated.
  const size_t gap = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
  if (gap > limit) return limit + 1;
  // One row stands in for the whole table: after round i, row[j] is the distance between the first
  // i bytes of a and the first j bytes of b.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    // Keeps the previous round's value at j - 1, which the write to row[j - 1] destroys.
    size_t diagonal = row[0];
    row[0] = i;
    size_t best = row[0];
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
      best = std::min(best, row[j]);
    }
    // The smallest value of a row never falls in later rows, so once it passes limit the final
    // distance must too.
    if (best > limit) return limit + 1;
  }
  return std::min(row[b.size()], limit + 1);
}

// The texts a known name may be misspelt from: itself, then its camel-case
// tails of four characters or more, lower-cased.
std::vector<std::string> Forms(const std::string& known) {
  // The whole name has to stay at index 0: ClosestName ranks every later form as a tail.
  std::vector<std::string> forms{LowerAscii(known)};
  // "regexRules" gives "regexrules" and "rules"; "intentMap" gives only "intentmap", since "Map"
  // is shorter than four characters.
  for (size_t i = 1; i + 4 <= known.size(); ++i) {
    if (known[i] >= 'A' && known[i] <= 'Z') forms.push_back(LowerAscii(known.substr(i)));
  }
  return forms;
}

// A piece cut by byte index can end inside a UTF-8 sequence, as when Group takes one byte after
// "(?", hence the pass through ValidUtf8.
std::string Quote(std::string_view text) {
  std::string out = "\"";
  out += ValidUtf8(text);
  out += '"';
  return out;
}

// The name inside braces opening at open ("{city}"), or nothing when what
// the braces hold is a repeat count, empty, or not closed.
std::optional<std::string_view> BraceName(std::string_view rule, size_t open) {
  const size_t close = rule.find('}', open + 1);
  if (close == std::string_view::npos || close == open + 1) return std::nullopt;
  const std::string_view name = rule.substr(open + 1, close - open - 1);
  // A comma rules out intervals such as "{2,3}", and the digit test below rules out "{3}";
  // "{city}" passes both and yields "city".
  if (name.find_first_of("{,<>[]() \t") != std::string_view::npos) return std::nullopt;
  if (name.find_first_not_of("0123456789") == std::string_view::npos) return std::nullopt;
  return name;
}

std::string Placeholder(std::string_view name) {
  std::string out = "<";
  out += ValidUtf8(name);
  out += '>';
  return out;
}

// The class an escape letter seems to name ("digit"), or null.
const char* EscapeClass(char letter) {
  // Upper and lower case give the same class, and IsNegatedEscape tells them apart. The text has
  // no outer brackets, because callers either wrap it or advise putting it inside an existing
  // bracket.
  switch (Lower(letter)) {
    case 'd': return "[:digit:]";
    case 'w': return "[:alnum:]_";
    case 's': return "[:space:]";
    default: return nullptr;
  }
}

// Tells only the case of the letter, so it means something only after EscapeClass has accepted
// that letter.
bool IsNegatedEscape(char letter) { return letter >= 'A' && letter <= 'Z'; }

// A single-use scanner: Run moves the collected forms out. It holds a view, so the rule's text
// must outlive it.
class RuleScan {
 public:
  explicit RuleScan(std::string_view rule) : rule_(rule) {}

  std::vector<RuleForm> Run() {
    bool afterDollar = false;
    for (size_t i = 0; i < rule_.size();) {
      const char c = rule_[i];
      const bool dollar = c == '$';
      if (c == '\\') {
        Escape(i);
        // Stepping over both characters keeps the second from being read on its own: in "\\d" the
        // pair is an escaped backslash and the d is plain text, and in "\{name}" the brace is not
        // reported twice. A lone backslash at the end steps past the size, which ends the loop.
        i += 2;
      } else if (c == '[') {
        i = Bracket(i);
      } else if (c == '{') {
        // Skips the brace of "${name}". The dollar of "\$" is consumed with its backslash and does
        // not count, so the brace in "\${name}" is still examined.
        if (!afterDollar) Brace(i, false);
        ++i;
      } else if (c == '(' && i + 1 < rule_.size() && rule_[i + 1] == '?') {
        Group(i);
        i += 2;
      } else {
        ++i;
      }
      afterDollar = dollar;
    }
    return std::move(forms_);
  }

 private:
  void Add(const char* kind, std::string message) {
    forms_.push_back(RuleForm{kind, std::move(message)});
  }

  void Escape(size_t at) {
    if (at + 1 >= rule_.size()) return;
    const char letter = rule_[at + 1];
    if (letter == '{') {
      Brace(at + 1, true);
      return;
    }
    const char* cls = EscapeClass(letter);
    if (cls == nullptr) return;
    // "\d" becomes "[[:digit:]]" and "\W" becomes "[^[:alnum:]_]".
    const std::string written = std::string(IsNegatedEscape(letter) ? "[^" : "[") + cls + "]";
    Add("syntax", Quote(rule_.substr(at, 2)) +
                      " is no character class in a rule (the rule does not compile): write " +
                      written);
  }

  // A placeholder written in braces; escaped: "\{name}".
  void Brace(size_t open, bool escaped) {
    const std::optional<std::string_view> name = BraceName(rule_, open);
    if (!name) return;
    // The quoted piece takes in both braces, plus the backslash when escaped: for "\{city}" open
    // is 1 and the name has 4 bytes, so 7 bytes are taken from 0.
    const std::string_view written =
        rule_.substr(escaped ? open - 1 : open, name->size() + (escaped ? 3 : 2));
    Add("placeholder", Quote(written) +
                           (escaped ? " matches the braces themselves, not a tag"
                                    : " is no placeholder (braces hold a repeat count, so the rule "
                                      "does not compile)") +
                           ": write " + Placeholder(*name));
  }

  // "(?" opens no group in a rule: inline flags, "(?:", look-arounds.
  void Group(size_t open) {
    // Runs over letters and hyphens, the shape of inline flags. "(?i)" leaves flags "i" with a
    // closing ")"; "(?:" and "(?=" leave flags empty and so reach the last branch.
    size_t end = open + 2;
    while (end < rule_.size() &&
           (std::isalpha(static_cast<unsigned char>(rule_[end])) != 0 || rule_[end] == '-')) {
      ++end;
    }
    const std::string_view flags = rule_.substr(open + 2, end - open - 2);
    const bool closes = end < rule_.size() && (rule_[end] == ')' || rule_[end] == ':');
    const std::string written = Quote(rule_.substr(open, std::min(end + 1, rule_.size()) - open));
    if (closes && flags.find('i') != std::string_view::npos) {
      Add("syntax", written +
                        ": rules have no inline flags (the rule does not compile): remove it "
                        "and set \"options\": {\"caseInsensitive\": true} to match words, "
                        "patterns and rules regardless of case, or spell both cases where "
                        "either may occur, as in [Pp]lay");
    } else if (closes && !flags.empty()) {
      Add("syntax",
          written + ": rules have no inline flags (the rule does not compile): remove it");
    } else {
      Add("syntax", written +
                        ": \"(?\" opens no group in a rule (the rule does not compile): write a "
                        "plain group (...)");
    }
  }

  // The bracket expression opening at open, reporting class escapes in it;
  // returns where it ends (the end of the rule when it is not closed).
  size_t Bracket(size_t open) {
    // Steps over a leading "^" and then a leading "]", so that "[]a]" and "[^]a]" end at their
    // second "]".
    size_t j = open + 1;
    if (j < rule_.size() && rule_[j] == '^') ++j;
    if (j < rule_.size() && rule_[j] == ']') ++j;  // a member when first
    while (j < rule_.size() && rule_[j] != ']') {
      const char c = rule_[j];
      if (c == '[' && j + 1 < rule_.size() &&
          (rule_[j + 1] == ':' || rule_[j + 1] == '.' || rule_[j + 1] == '=')) {
        // Skips a whole "[:digit:]", "[.x.]" or "[=x=]" by looking for its own closing pair;
        // otherwise its "]" would be taken for the end of the outer bracket.
        const char closing[] = {rule_[j + 1], ']', '\0'};
        const size_t close = rule_.find(closing, j + 2);
        if (close == std::string_view::npos) return rule_.size();
        j = close + 2;
        continue;
      }
      // A backslash does not escape here: in "[\]" the "]" still closes. Only pairs that look like
      // a class are reported.
      if (c == '\\' && j + 1 < rule_.size() && EscapeClass(rule_[j + 1]) != nullptr) {
        BracketEscape(j);
        j += 2;
        continue;
      }
      ++j;
    }
    return j < rule_.size() ? j + 1 : rule_.size();
  }

  // Relies on Bracket having checked that a letter known to EscapeClass follows the backslash at
  // this index.
  void BracketEscape(size_t at) {
    const char letter = rule_[at + 1];
    const std::string escape(rule_.substr(at, 2));
    const std::string chars = "the two characters \"\\\" and \"" + std::string(1, letter) + "\"";
    if (IsNegatedEscape(letter)) {
      Add("syntax", Quote(escape) + " in a bracket is " + chars +
                        ", and a bracket cannot hold a negated class: write [^" +
                        EscapeClass(letter) + "] as a bracket of its own");
    } else {
      Add("syntax", Quote(escape) + " in a bracket is " + chars + ", not a class: write " +
                        EscapeClass(letter) + " in its place, as in [" + EscapeClass(letter) + "]");
    }
  }

  std::string_view rule_;
  std::vector<RuleForm> forms_;
};

}  // namespace

std::string ClosestName(const std::string& name, const std::set<std::string>& known) {
  // Also keeps size() - 1 below from wrapping around.
  if (name.empty()) return "";
  const std::string lowered = LowerAscii(name);
  // Names of one or two bytes allow no edits, three or four allow one, and longer ones two.
  const size_t limit = std::min<size_t>(2, (name.size() - 1) / 2);
  std::string best;
  size_t bestRank = SIZE_MAX;  // distance * 2, plus one for a tail
  for (const std::string& k : known) {
    const std::vector<std::string> forms = Forms(k);
    for (size_t f = 0; f < forms.size(); ++f) {
      const size_t d = Distance(lowered, forms[f], limit);
      if (d > limit) continue;
      // Fewer edits win, and the added one only breaks a tie in favour of a whole name: a tail at
      // distance 0 ranks 1, a whole name at distance 1 ranks 2, a tail at distance 1 ranks 3. So
      // "rule" reaches "regexRules" through "rules" with rank 3.
      const size_t rank = d * 2 + (f == 0 ? 0 : 1);
      // Strictly less, so among equal ranks the first name in the set's order stays.
      if (rank < bestRank) {
        bestRank = rank;
        best = k;
      }
    }
  }
  return best;
}

std::string FoldAsciiCase(std::string_view text) { return LowerAscii(text); }

bool IsSpaceChar(char32_t c) {
  // The first range runs from U+0009 to U+000D, covering tab, line feed, vertical tab, form feed
  // and carriage return.
  return (c >= U'\t' && c <= U'\r') || c == U' ' || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200B) || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

std::vector<RuleForm> MisreadRuleForms(std::string_view rule) { return RuleScan(rule).Run(); }

std::string FirstVariableName(std::string_view rule) {
  // Only the first "${" is looked at: "${} and ${city}" gives "", not "city".
  const size_t open = rule.find("${");
  if (open == std::string_view::npos) return "";
  const size_t close = rule.find('}', open + 2);
  if (close == std::string_view::npos || close == open + 2) return "";
  return std::string(rule.substr(open + 2, close - open - 2));
}

}  // namespace lumen::lint
