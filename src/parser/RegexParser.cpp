#include "parser/RegexParser.h"

#include <exception>

#include "common/Log.h"
#include "common/Utf8.h"

namespace lumen {

void RegexParser::Init(const IntentMap& intentMap) { intents_ = intentMap; }

std::vector<IntentResult> RegexParser::Process(const char* query, const IntentResult&,
                                               int32_t& errorCode) const {
  try {
    (void)Utf8ToWide(query);
    return {};
  } catch (const std::exception&) {
    LogErrorLine("regex parser process exception!");
    errorCode = -2;
    return {};
  }
}

}  // namespace lumen
