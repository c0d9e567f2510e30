#include "velmo/doc/shrink.h"

namespace velmo::doc {

std::expected<Picture, std::string> decode_picture_bytes(std::string_view) {
  return std::unexpected(std::string("no picture codec yet"));
}

}  // namespace velmo::doc
