// The JSON reader of a configuration text: an NluConfig, or null after "json is error.".
#ifndef LUMEN_CONFIG_CONFIG_JSON_READER_H_
#define LUMEN_CONFIG_CONFIG_JSON_READER_H_

#include <optional>
#include <string>

#include "config/NluConfig.h"

namespace lumen {

// Reads a JSON configuration text (it ends at its first zero byte).
//
// Lenient: apart from well-formed JSON with an object at the root nothing is
// required; sections and elements of the wrong type are passed over.
// Returns null after printing "json is error." when the text is not JSON,
// its root is not an object, or a text to be held wide is not valid UTF-8
// (the whole text is then unusable, so that a damaged stored copy falls back
// to the local file instead of half a configuration). The names the engine
// converts to wide text or hands to the host count as such texts: the name
// of a vocabulary or regular-expression vocabulary, an intent key, a slot's
// tag. Slot names, intent names and variable keys are carried as they are:
// the engine neither converts nor emits them.
//
// Safe on hostile input: parsing is iterative and nothing afterwards
// recurses over the document, so deep nesting cannot exhaust the stack.
NluConfigPtr ParseConfigJson(const std::string& text);

// True when ParseConfigJson(text) would return a configuration; prints
// nothing. The judge of a download before it replaces the stored copy.
// Safe to call from any thread.
bool ReadsAsConfig(const std::string& text);

// A query's context: a JSON object of strings ({"area": "Kitchen"}).
// Nothing when the text is not JSON, not an object, a member is not a
// string, or a text is not UTF-8. Prints nothing.
std::optional<TemplateContext> ParseContextJson(const std::string& text);

// Run-time lists: a JSON object of lists in the form of the configuration's
// "lists" ({"area": {"values": ["kitchen"]}}). Nothing when the text is not
// JSON, not an object, or a text is not UTF-8; members that are not lists
// are passed over. Prints nothing.
std::optional<TemplateListMap> ParseListsJson(const std::string& text);

// The configuration with lists replacing its own of the same name: the
// root's, and a group's that would hide them.
void ReplaceTemplateLists(NluConfig& config, const TemplateListMap& lists);

}  // namespace lumen

#endif  // LUMEN_CONFIG_CONFIG_JSON_READER_H_
