// The judge of a downloaded configuration text.
//
// The update stores a download only when it reads as a configuration, so
// that a bad publish cannot replace the last good stored copy. Reading a
// configuration belongs to config/, which sits above services/: the engine
// that starts the update hands the judge in.
#ifndef LUMEN_SERVICES_CONFIG_TEXT_CHECK_H_
#define LUMEN_SERVICES_CONFIG_TEXT_CHECK_H_

#include <string>

namespace lumen {

// True when text reads as a configuration, the way the next InitEngin
// reads the stored copy. Prints nothing; may be called on any thread at
// once. A plain function pointer: the check is one fixed function of the
// engine, and the download callback may outlive everything else.
using ConfigTextCheck = bool (*)(const std::string& text);

}  // namespace lumen

#endif  // LUMEN_SERVICES_CONFIG_TEXT_CHECK_H_
