// lumen-nlu import hassil: a folder of sentence templates in YAML (the
// layout of an intents checkout: sentences/LANG/*.yaml with _common.yaml,
// tests/LANG/_fixtures.yaml) turned into one configuration of templates
// (docs/import.md says what maps to what).
#ifndef LUMEN_NLU_IMPORT_HASSIL_IMPORT_H_
#define LUMEN_NLU_IMPORT_HASSIL_IMPORT_H_

#include <cstddef>
#include <map>
#include <string>

namespace lumen::cli {

struct HassilImportOptions {
  std::string root;      // holds sentences/ and tests/
  std::string language;  // the folder name under sentences/ ("en", "zh-cn")
  std::string entities;  // the areas, floors and entities; empty: tests/LANG/_fixtures.yaml
};

struct HassilImport {
  std::string config;  // the configuration: indented JSON, a line end at the end
  // What could not be mapped, by kind ("\"metadata\" in data blocks"): how
  // many times it was met.
  std::map<std::string, size_t> notImported;
  size_t files = 0;
  size_t intents = 0;
  size_t groups = 0;
  size_t sentences = 0;
  size_t lists = 0;
  size_t entities = 0;  // values of the lists area, floor and name
};

// Reads the folder. Throws ToolError (usage) when a folder or file is
// missing or a YAML file does not parse (FILE:LINE:COLUMN: why), or when
// the language has no sentence file.
HassilImport ImportHassil(const HassilImportOptions& options);

}  // namespace lumen::cli

#endif  // LUMEN_NLU_IMPORT_HASSIL_IMPORT_H_
