// The schema file is the format's tables written out: a member added to a
// table and not to the file (or the other way round) fails here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "config/ConfigSchema.h"

namespace lumen::format {
namespace {

TEST(ConfigSchema, TheFileIsTheTablesWrittenOut) {
  const std::string generated = ConfigSchemaText();
  const char* write = std::getenv("LUMEN_WRITE_SCHEMA");
  if (write != nullptr && std::string(write) == "1") {
    std::ofstream(LUMEN_SCHEMA_FILE, std::ios::binary) << generated;
  }
  std::ifstream file(LUMEN_SCHEMA_FILE, std::ios::binary);
  ASSERT_TRUE(file) << LUMEN_SCHEMA_FILE;
  std::ostringstream text;
  text << file.rdbuf();
  EXPECT_EQ(text.str(), generated)
      << "the schema differs from src/config/ConfigFormat.h; after changing the tables, write it "
         "with LUMEN_WRITE_SCHEMA=1 build/bin/config_tests --gtest_filter='ConfigSchema.*'";
}

}  // namespace
}  // namespace lumen::format
