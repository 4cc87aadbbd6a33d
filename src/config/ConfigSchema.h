// The configuration's JSON Schema (schema/lumen-nlu-config.schema.json),
// written from the format's tables (ConfigFormat.h).
#ifndef LUMEN_CONFIG_CONFIG_SCHEMA_H_
#define LUMEN_CONFIG_CONFIG_SCHEMA_H_

#include <string>

namespace lumen::format {

// The schema's text, as the file holds it (with its final line end). A
// test compares the two; LUMEN_WRITE_SCHEMA=1 makes it write the file.
std::string ConfigSchemaText();

}  // namespace lumen::format

#endif  // LUMEN_CONFIG_CONFIG_SCHEMA_H_
