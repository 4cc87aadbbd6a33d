// Aligned columns for the readable output (parse --format text, eval's
// tables, explain).
//
// Widths are counted in terminal columns, not bytes: CJK characters take
// two columns, so a Chinese vocabulary lines up with an English one.
#ifndef LUMEN_NLU_OUTPUT_TEXT_TABLE_H_
#define LUMEN_NLU_OUTPUT_TEXT_TABLE_H_

#include <string>
#include <string_view>
#include <vector>

namespace lumen::cli {

// Terminal columns taken by utf8: 2 for East Asian wide and full-width
// characters, 0 for combining marks and control characters, 1 otherwise.
size_t DisplayWidth(std::string_view utf8);

class TextTable {
 public:
  enum class Align { kLeft, kRight };

  // One column per header text; alignment per column (left by default).
  explicit TextTable(std::vector<std::string> headers, std::vector<Align> align = {});

  void AddRow(std::vector<std::string> cells);

  // The table, each line starting with indent and ending with '\n';
  // columns separated by two spaces, no trailing blanks.
  std::string Render(std::string_view indent = "") const;

 private:
  std::vector<std::string> headers_;
  std::vector<Align> align_;
  std::vector<std::vector<std::string>> rows_;
};

// Fixed-point text of value with the given number of decimals.
std::string FormatFixed(double value, int decimals);

// value (a fraction) as a percentage with two decimals: "71.39%".
std::string FormatPercent(double fraction);

}  // namespace lumen::cli

#endif  // LUMEN_NLU_OUTPUT_TEXT_TABLE_H_
