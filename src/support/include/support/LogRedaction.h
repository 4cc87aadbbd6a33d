// Masking credentials in text from outside before it is logged.
//
// The gray value, the download URL and the host's error texts are logged,
// and a download URL may carry credentials: a user and password before the
// host name, or a token or signature in its query or fragment. Those parts
// are printed as "***"; everything else is printed as it came.
//
// The masking reads URLs the way the most lenient common reader does
// (libcurl): any scheme in any case, followed by one, two, three or no
// slashes, backslashes or JSON-escaped slashes ("https:\/\/"); or no scheme
// at all. Where a reading is doubtful it masks more, never less. Every
// function here runs in time linear in its input.
#ifndef LUMEN_SERVICES_LOG_REDACTION_H_
#define LUMEN_SERVICES_LOG_REDACTION_H_

#include <string>
#include <string_view>

namespace lumen {

// True when a parameter or member of this name holds a secret. The name is
// read with percent-escapes ("%74oken") and JSON \u escapes decoded, and
// split into parts at every character that is not a letter or digit (such
// as '_', '-', '.'), between a lower-case letter and an upper-case one
// ("accessToken"), before the last capital of a run of capitals followed
// by a lower-case letter ("AWSAccessKey") and between letters and digits.
// It is a secret when a part, compared without case, is one of token,
// secret, signature, sig, credential, password, passwd, pwd, pass, pw, key,
// apikey, auth, session, ticket, cookie, code (or one of these with an "s"
// added), or one of a few names written as one word (accesstoken,
// sessionid, clientsecret, ...). A part counts whole ("key" is no secret
// in "monkey"), but the name in lower case holding one of token, secret,
// passw, credential, signature, hmac, jwt, auth, session or apikey
// anywhere is a secret too ("usertoken", "authkey"). "design" and
// "monkey" are no secrets.
bool IsSecretName(std::string_view name);

// text, which may hold URLs anywhere (a JSON text, an error message), with
// these parts replaced by "***":
//  - the user information of a URL: what stands before the last '@' of an
//    authority that follows "scheme:" and one or more slashes, or two or
//    more slashes that start a word ("//user:pw@host"), white space in it
//    included ("https://user:pa ss@host"); and, for a
//    word that starts with an authority holding ':' before its '@'
//    ("http:user:pw@host", "user:pw@host"), what follows that first ':';
//  - the value of every parameter after '?', '&', ';' or '#' whose name is
//    a secret (IsSecretName); an empty value stays empty;
//  - the string value of every JSON member whose name is a secret.
// A URL part ends at white space; a parameter value also at '&', '#' or an
// unescaped quote or angle bracket (the end of a JSON string, say).
std::string RedactSecrets(std::string_view text);

// url, which is one URL as a request names it: as RedactSecrets, but the
// whole text is the URL (quotes are part of it), and an authority at its
// very start ("user@host/c", which libcurl reads as http) has all its user
// information masked.
std::string RedactUrl(std::string_view url);

// What a log line prints of outside text: RedactSecrets, then
// EscapeControlCharacters (support/ControlCharacters.h), so that the text
// can neither show a secret nor end the line.
std::string LoggableText(std::string_view text);

// The same for one URL: RedactUrl, then EscapeControlCharacters.
std::string LoggableUrl(std::string_view url);

}  // namespace lumen

#endif  // LUMEN_SERVICES_LOG_REDACTION_H_
