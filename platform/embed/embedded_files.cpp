#include <platform/embedded_files.h>

#include <brotli/decode.h>

#include <algorithm>

namespace platform {

const EmbeddedFile* EmbeddedFiles::find(std::string_view path) const {
  auto it = std::find_if(files_.begin(), files_.end(), [&](const EmbeddedFile& f) { return f.path == path; });
  return it == files_.end() ? nullptr : &*it;
}

std::optional<std::string> EmbeddedFiles::decompress(const EmbeddedFile& file) {
  std::string out(file.size, '\0');
  size_t size = out.size();
  // The stored size is exact: a stream that needs more room, or fills less, is damaged.
  auto result = BrotliDecoderDecompress(file.brotli_size, file.brotli, &size, reinterpret_cast<uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || size != file.size) return std::nullopt;
  return out;
}

}  // namespace platform
