// Files compiled into a program, Brotli-compressed, in a table keyed by path.
// The table itself is generated at build time by platform/embed/embed_files.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

struct EmbeddedFile {
  std::string_view path;        // from the front end's root, with one leading "/"
  const unsigned char* brotli;  // compressed bytes
  std::size_t brotli_size;
  std::size_t size;             // size once decompressed
};

class EmbeddedFiles {
 public:
  explicit EmbeddedFiles(std::span<const EmbeddedFile> files) : files_(files) {}
  // Exact lookup by path ("/index.html").
  const EmbeddedFile* find(std::string_view path) const;
  // The decompressed bytes; nullopt only for a damaged table.
  static std::optional<std::string> decompress(const EmbeddedFile& file);
  std::span<const EmbeddedFile> all() const { return files_; }

 private:
  std::span<const EmbeddedFile> files_;
};

}  // namespace platform
