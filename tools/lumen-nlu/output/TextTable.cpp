/*
 * Lays out rows of text in columns that line up on a terminal, and formats fixed-point numbers.
 * Rows are only stored as they come; Render goes over them twice, first to find the widest cell of
 * each column, then to pad and join the cells. Widths come from DisplayWidth, which decodes the
 * text and adds up columns by code point.
 */
#include "output/TextTable.h"

#include <algorithm>
#include <cstdio>

#include "output/JsonWriter.h"

namespace lumen::cli {

namespace {

// Both ends belong to the range.
struct Range {
  char32_t first;
  char32_t last;
};

// East Asian Wide and Fullwidth blocks (the ranges a terminal draws two
// columns wide), coarse but covering what configurations hold.
constexpr Range kWide[] = {
    {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},
    {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},
    {0xFE30, 0xFE4F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F},
    {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

constexpr Range kZeroWidth[] = {
    {0x0300, 0x036F}, {0x200B, 0x200F}, {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F},
};

bool InRanges(char32_t c, const Range* begin, const Range* end) {
  return std::any_of(begin, end, [c](const Range& r) { return c >= r.first && c <= r.last; });
}

// Decodes valid UTF-8 (ValidUtf8 has replaced anything else).
std::vector<char32_t> CodePoints(std::string_view utf8) {
  std::vector<char32_t> out;
  const std::string valid = ValidUtf8(utf8);
  for (size_t i = 0; i < valid.size();) {
    const auto b0 = static_cast<unsigned char>(valid[i]);
    // The lead byte gives the length and the first bits, each further byte six more. E4 B8 AD has
    // n = 3 and goes 0x4, 0x138, 0x4E2D. Valid input keeps i + k inside the string.
    size_t n = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
    char32_t cp = n == 1 ? b0 : n == 2 ? (b0 & 0x1F) : n == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (size_t k = 1; k < n; ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(valid[i + k]) & 0x3F);
    out.push_back(cp);
    i += n;
  }
  return out;
}

}  // namespace

size_t DisplayWidth(std::string_view utf8) {
  size_t width = 0;
  for (const char32_t c : CodePoints(utf8)) {
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) continue;
    if (InRanges(c, std::begin(kZeroWidth), std::end(kZeroWidth))) continue;
    width += InRanges(c, std::begin(kWide), std::end(kWide)) ? 2 : 1;
  }
  return width;
}

TextTable::TextTable(std::vector<std::string> headers, std::vector<Align> align)
    : headers_(std::move(headers)), align_(std::move(align)) {
  // Leaves exactly one alignment per header, so Render can index align_ by column.
  align_.resize(headers_.size(), Align::kLeft);
}

void TextTable::AddRow(std::vector<std::string> cells) {
  // Missing cells become empty and extra ones are dropped; Render relies on this when it indexes
  // widths and align_ by cell.
  cells.resize(headers_.size());
  rows_.push_back(std::move(cells));
}

std::string TextTable::Render(std::string_view indent) const {
  std::vector<size_t> widths(headers_.size(), 0);
  auto measure = [&widths](const std::vector<std::string>& cells) {
    for (size_t c = 0; c < cells.size(); ++c)
      widths[c] = std::max(widths[c], DisplayWidth(cells[c]));
  };
  measure(headers_);
  for (const auto& row : rows_) measure(row);

  std::string out;
  auto renderLine = [&](const std::vector<std::string>& cells) {
    std::string line(indent);
    for (size_t c = 0; c < cells.size(); ++c) {
      // Cannot wrap below zero, as widths holds the maximum over these same cells. Two CJK
      // characters in a column 6 wide take 4 and get 2 spaces.
      const size_t pad = widths[c] - DisplayWidth(cells[c]);
      if (c > 0) line += "  ";
      if (align_[c] == Align::kRight) line.append(pad, ' ');
      line += ValidUtf8(cells[c]);
      if (align_[c] == Align::kLeft) line.append(pad, ' ');
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line;
    out += '\n';
  };
  renderLine(headers_);
  for (const auto& row : rows_) renderLine(row);
  return out;
}

std::string FormatFixed(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

std::string FormatPercent(double fraction) { return FormatFixed(fraction * 100.0, 2) + "%"; }

}  // namespace lumen::cli
