// lumen_nlu.h: checking a configuration text (the linter of lint/).
#include <memory>
#include <string>
#include <vector>

#include "capi/CApiObjects.h"
#include "lint/ConfigLint.h"
#include "lumen_nlu.h"
#include "support/TextPosition.h"

using lumen::capi::Fail;
using lumen::capi::Guarded;
using lumen::capi::ValidText;

namespace {

lumen_finding_severity SeverityOf(const lumen::lint::Finding& f) {
  switch (f.severity) {
    case lumen::lint::Finding::Severity::kError: return LUMEN_FINDING_ERROR;
    case lumen::lint::Finding::Severity::kWarning: return LUMEN_FINDING_WARNING;
    case lumen::lint::Finding::Severity::kInfo: return LUMEN_FINDING_INFO;
  }
  return LUMEN_FINDING_WARNING;
}

}  // namespace

// The object behind lumen_findings; used by this file alone. The entries'
// texts point into texts, which is never resized once they are made.
struct lumen_findings {
  struct Texts {
    std::string kind;
    std::string message;
  };
  std::vector<Texts> texts;
  std::vector<lumen_finding> entries;
};

extern "C" {

lumen_status lumen_check_config(const char* json, size_t length, lumen_findings** findings,
                                lumen_error** error) {
  return Guarded(error, [&] {
    if (findings == nullptr || !ValidText(json, length)) {
      return Fail(error, LUMEN_BAD_ARGUMENT, "lumen_check_config: a null pointer or bad length");
    }
    const std::string text = json == nullptr ? std::string() : std::string(json, length);
    const std::vector<lumen::lint::Finding> found = lumen::lint::LintConfig(text);
    auto made = std::make_unique<lumen_findings>();
    made->texts.reserve(found.size());
    made->entries.reserve(found.size());
    for (const lumen::lint::Finding& f : found) {
      // A message quotes the configuration's own text, made UTF-8 already;
      // passing it through once more keeps the promise whatever it quotes.
      made->texts.push_back({f.kind, lumen::ValidUtf8(f.message)});
    }
    for (size_t i = 0; i < found.size(); ++i) {
      const lumen::lint::Finding& f = found[i];
      made->entries.push_back(lumen_finding{SeverityOf(f), made->texts[i].kind.c_str(),
                                            made->texts[i].message.c_str(), f.offset, f.line,
                                            f.column});
    }
    *findings = made.release();
    return LUMEN_OK;
  });
}

size_t lumen_findings_count(const lumen_findings* findings) {
  return findings == nullptr ? 0 : findings->entries.size();
}

const lumen_finding* lumen_findings_get(const lumen_findings* findings, size_t index) {
  if (findings == nullptr || index >= findings->entries.size()) return nullptr;
  return &findings->entries[index];
}

void lumen_findings_free(lumen_findings* findings) { delete findings; }

}  // extern "C"
