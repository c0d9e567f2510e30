/*
 * Recognises zlib data by its first two bytes and inflates it through a libqpdf pipeline, keeping
 * partial output on a fault.
 */
#include "velmo/markup/pdfobj/deflated_bytes.h"

#include <exception>

#include <qpdf/Pl_Flate.hh>
#include <qpdf/Pl_String.hh>

namespace velmo::markup {

bool has_zlib_header(std::string_view data) {
  if (data.size() < 2) return false;
  const auto cmf = static_cast<unsigned char>(data[0]), flg = static_cast<unsigned char>(data[1]);
  // Read as one big-endian number the header must divide by 31: 78 9C is 30876, or 31 times 996.
  return (cmf & 0x0f) == 8 && ((cmf << 8) | flg) % 31 == 0;
}

Inflated inflate_bytes(std::string_view data) {
  Inflated out;
  try {
    Pl_String sink("inflated", nullptr, out.bytes);
    Pl_Flate flate("inflate", &sink, Pl_Flate::a_inflate);
    flate.write(reinterpret_cast<const unsigned char*>(data.data()), data.size());
    flate.finish();
    out.whole = true;
  } catch (const std::exception&) {
    // out.bytes keeps what was inflated before the fault
  }
  return out;
}

}  // namespace velmo::markup
