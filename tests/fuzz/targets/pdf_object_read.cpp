// One PDF value of any text, read by libqpdf into our object values and
// written back in our syntax: the writing must read again, in libqpdf, to
// the same values, and so must the value handed back to libqpdf directly.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <variant>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "tests/fuzz/fuzz_check.h"
#include "velmo/markup/pdfobj/pdf_object.h"
#include "velmo/markup/pdfobj/qpdf_convert.h"

using velmo::fuzz::require;
namespace mk = velmo::markup;

namespace {

// A number read back may change between integer and real form ("3.0" is
// written "3"); its value may not, at the precision of a real when one of
// the two is real (reals are single precision).
bool same_number(const mk::PdfObject& a, const mk::PdfObject& b) {
  const auto *ia = a.get<std::int64_t>(), *ib = b.get<std::int64_t>();
  const auto *fa = a.get<float>(), *fb = b.get<float>();
  if (ia && ib) return *ia == *ib;
  if (!(ia || fa) || !(ib || fb)) return false;
  // A real beyond single precision reads as infinite and is written 0.
  const auto finite = [](float f) { return std::isfinite(f) ? f : 0.0f; };
  return finite(fa ? *fa : static_cast<float>(*ia)) == finite(fb ? *fb : static_cast<float>(*ib));
}

bool is_number(const mk::PdfObject& object) { return object.get<std::int64_t>() || object.get<float>(); }

bool same_value(const mk::PdfObject& a, const mk::PdfObject& b) {
  if (is_number(a) || is_number(b)) return same_number(a, b);
  if (a.value.index() != b.value.index()) return false;
  if (const auto* x = a.get<mk::PdfArray>()) {
    const auto& y = *b.get<mk::PdfArray>();
    if (x->size() != y.size()) return false;
    for (std::size_t i = 0; i < x->size(); ++i)
      if (!same_value((*x)[i], y[i])) return false;
    return true;
  }
  const mk::PdfDict* dx = a.get<mk::PdfDict>();
  const mk::PdfDict* dy = b.get<mk::PdfDict>();
  if (const auto* s = a.get<mk::PdfStream>()) dx = &s->dict, dy = &b.get<mk::PdfStream>()->dict;
  if (dx) {
    if (dx->entries.size() != dy->entries.size()) return false;
    for (std::size_t i = 0; i < dx->entries.size(); ++i)
      if (dx->entries[i].first != dy->entries[i].first ||
          !same_value(dx->entries[i].second, dy->entries[i].second))
        return false;
    return true;
  }
  return a == b;
}

// A name with a NUL byte comes only from a damaged name ("/A#3z") and has no
// written form at all: #00 is refused by every reader.
bool has_unwritable_name(const mk::PdfObject& object) {
  if (const auto* name = object.get<mk::PdfName>()) return name->bytes.find('\0') != std::string::npos;
  if (const auto* items = object.get<mk::PdfArray>())
    for (const mk::PdfObject& item : *items)
      if (has_unwritable_name(item)) return true;
  const mk::PdfDict* dict = object.get<mk::PdfDict>();
  if (const auto* stream = object.get<mk::PdfStream>()) dict = &stream->dict;
  if (dict)
    for (const auto& [key, value] : dict->entries)
      if (key.find('\0') != std::string::npos || has_unwritable_name(value)) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  QPDF file;
  file.setSuppressWarnings(true);
  file.emptyPDF();
  mk::PdfObject value;
  try {
    value = mk::from_qpdf(QPDFObjectHandle::parse(&file, text, "fuzz"));
  } catch (const std::exception&) {
    return 0;  // not one PDF value
  }
  if (has_unwritable_name(value)) return 0;
  const std::string written = mk::pdf_syntax(value);
  mk::PdfObject again;
  try {
    again = mk::from_qpdf(QPDFObjectHandle::parse(&file, written, "written"));
  } catch (const std::exception& error) {
    velmo::fuzz::fail(std::string("its own writing does not read: ") + error.what() + "\n" + written);
  }
  require(same_value(value, again), "its writing reads back as another value:\n" + written);
  require(same_value(value, mk::from_qpdf(mk::to_qpdf(value, file))), "libqpdf's copy is another value");
  return 0;
}
