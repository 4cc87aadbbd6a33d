// Masking credentials in text from the host before it is logged.
//
// The gray value, the download URL and the host's error texts are logged,
// and a download URL may carry credentials: a user and password before the
// host name, or a token or signature in its query. Those parts are printed
// as "***"; everything else is printed as it came.
#ifndef LUMEN_SERVICES_LOG_REDACTION_H_
#define LUMEN_SERVICES_LOG_REDACTION_H_

#include <string>
#include <string_view>

namespace lumen {

// text with every URL user-information part ("scheme://user:password@")
// and the value of every query parameter whose name suggests a secret
// (token, signature, key, password, secret, auth, credential, session)
// replaced by "***".
std::string RedactSecrets(std::string_view text);

}  // namespace lumen

#endif  // LUMEN_SERVICES_LOG_REDACTION_H_
