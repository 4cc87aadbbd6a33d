#ifndef LUMEN_CONFIG_CONFIG_JSON_READER_H_
#define LUMEN_CONFIG_CONFIG_JSON_READER_H_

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
// to the local file instead of half a configuration).
//
// Safe on hostile input: parsing is iterative and nothing afterwards
// recurses over the document, so deep nesting cannot exhaust the stack.
NluConfigPtr ParseConfigJson(const std::string& text);

}  // namespace lumen

#endif  // LUMEN_CONFIG_CONFIG_JSON_READER_H_
