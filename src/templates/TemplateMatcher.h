// Matching a query against compiled templates (TemplateProgram.h): the best
// sentence of every intent's templates that matches the whole query, with
// its slots, as docs/templates.md ranks them.
#ifndef LUMEN_TEMPLATES_TEMPLATE_MATCHER_H_
#define LUMEN_TEMPLATES_TEMPLATE_MATCHER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/QueryBudget.h"
#include "common/WideString.h"
#include "config/TemplateConfig.h"
#include "templates/TemplateProgram.h"

namespace lumen::templates {

// The longest query templates are matched against, in code points after
// the skip words are taken out: a longer query matches no template.
inline constexpr size_t kMaxTemplateQuery = 1024;

struct TemplateSlot {
  std::string name;
  WString text;  // the query's text, or a constant's or the context's value
  uint32_t start = 0;
  int32_t length = 0;
  std::optional<std::string> canonical;
  bool placed = true;  // false: a constant or context slot, with no place in the query
  bool wildcard = false;
};

struct TemplateMatch {
  uint32_t sentence = 0;  // index into Program::sentences
  int64_t coverage = 0;   // list slot and literal characters
  int64_t wildcardCharacters = 0;
  size_t slotCount = 0;     // slots taken from the query (list and wildcard slots)
  size_t contextTests = 0;  // the names of the group's requiresContext, all passed
  std::vector<TemplateSlot> slots;
  TemplateContext context;  // the match context (the caller's, updated by the values taken)
};

// What a match ranks by, in this order: more coverage, fewer wildcard
// characters, fewer slots taken from the query, more context tests passed.
struct TemplateRank {
  int64_t coverage = 0;
  int64_t wildcardCharacters = 0;
  size_t slotCount = 0;
  size_t contextTests = 0;
};

// True when a ranks above b; equal ranks are not above each other.
bool RanksAbove(const TemplateRank& a, const TemplateRank& b);

class TemplateMatcher {
 public:
  TemplateMatcher() = default;
  explicit TemplateMatcher(Program program) : program_(std::move(program)) {}

  bool empty() const { return program_.empty(); }
  const Program& program() const { return program_; }

  // The best match, nothing when no sentence matches. Every step is charged
  // to budget, which throws QueryBudgetExceeded when it runs out.
  std::optional<TemplateMatch> Match(WStringView query, const TemplateContext& context,
                                     QueryBudget& budget) const;

 private:
  Program program_;
};

}  // namespace lumen::templates

#endif  // LUMEN_TEMPLATES_TEMPLATE_MATCHER_H_
