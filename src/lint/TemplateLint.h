// The linter's findings about sentence templates (docs/templates.md): what
// the engine's build would refuse (syntax errors, unknown lists and rules,
// rules that refer to themselves) and what works but surprises (two
// wildcards side by side, a range its step does not divide, lists and rules
// nothing uses).
#ifndef LUMEN_LINT_TEMPLATE_LINT_H_
#define LUMEN_LINT_TEMPLATE_LINT_H_

#include <string>
#include <vector>

#include "config/ConfigTree.h"
#include "lint/Finding.h"

namespace lumen::lint {

// text is the configuration, root its tree (an object). A finding in a
// template stands at the template's character when the text spells the
// template's string plainly, else at the member that holds it.
void LintTemplates(const std::string& text, const format::ConfigNode& root,
                   std::vector<Finding>& out);

}  // namespace lumen::lint

#endif  // LUMEN_LINT_TEMPLATE_LINT_H_
