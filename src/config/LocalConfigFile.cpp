#include "config/LocalConfigFile.h"

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <new>

namespace lumen {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

bool ReadLocalConfigFile(const std::string& path, std::string& text) {
  File file(std::fopen(path.c_str(), "r"));
  if (!file) return false;
  // Seeking to the end of a directory or a pipe gives no usable size.
  struct stat info;
  if (fstat(fileno(file.get()), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  if (std::fseek(file.get(), 0, SEEK_END) != 0) return false;
  const long size = std::ftell(file.get());
  if (size < 0) return false;
  std::string buffer;
  try {
    buffer.assign(static_cast<size_t>(size), '\0');
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  std::rewind(file.get());
  if (size > 0) {
    (void)std::fread(buffer.data(), 1, buffer.size(), file.get());
  }
  text = std::move(buffer);
  return true;
}

}  // namespace lumen
