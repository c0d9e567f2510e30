// Bytes that may be deflated (zlib) data: the check a reader makes of a stream
// that names no filter, and inflating it. PDFium writes XMP packets that way.
#pragma once

#include <string>
#include <string_view>

namespace velmo::markup {

// A two-byte zlib header: deflate method and a valid check value.
bool has_zlib_header(std::string_view data);

struct Inflated {
  std::string bytes;   // what was inflated, up to a fault if there was one
  bool whole = false;  // the data was one complete deflate stream
};

Inflated inflate_bytes(std::string_view data);

}  // namespace velmo::markup
