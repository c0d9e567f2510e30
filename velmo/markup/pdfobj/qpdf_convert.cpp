/*
 * Translates between libqpdf handles and the program's own PdfObject values, recursively in both
 * directions. Reading goes through convert, which turns nested indirect handles into PdfRef
 * without following them, so reference cycles in a file cannot trap it. Writing visits the variant
 * with ToQpdf, which calls to_qpdf again for nested elements and looks references up in the target
 * file. Stream data travels in neither direction; decoded_stream_text fetches it separately.
 */
#include "velmo/markup/pdfobj/qpdf_convert.h"

#include <qpdf/Buffer.hh>

#include <algorithm>
#include <cmath>

namespace velmo::markup {

namespace {

// Bounds the recursion so that deeply nested direct objects cannot exhaust the call stack.
constexpr int max_depth = 256;

// libqpdf does not keep a string's form; binary ones (file IDs, keys) are
// written back in hexadecimal.
bool is_binary(const std::string& bytes) {
  for (unsigned char c : bytes)
    if ((c < 0x20 && c != '\n' && c != '\r' && c != '\t') || c >= 0x7F) return true;
  return false;
}

// Needed early because convert and convert_dict call each other. `top` lets the outermost value be
// read through its reference instead of becoming one.
PdfObject convert(QPDFObjectHandle v, int depth, bool top);

PdfDict convert_dict(QPDFObjectHandle v, int depth) {
  PdfDict out;
  for (auto [key, value] : v.getDictAsMap()) {
    // libqpdf keys keep their slash; a null entry is the same as no entry.
    if (value.isNull()) continue;
    // Keys are held without the slash, which ToQpdf puts back. Map keys are unique, so appending
    // cannot create a duplicate entry.
    out.entries.emplace_back(key.substr(1), convert(value, depth + 1, false));
  }
  return out;
}

PdfObject convert(QPDFObjectHandle v, int depth, bool top) {
  if (depth > max_depth) return PdfNull{};
  if (!top && v.isIndirect()) {
    // "-2 0 R" parses as a reference, but no object has a number below 1:
    // like a reference to a missing object, it stands for null.
    const QPDFObjGen og = v.getObjGen();
    // The generation must fit the 16 bits of ObjectId. Without this test object_id_of would clamp
    // 70000 to 65535 and name a different object.
    if (og.getObj() <= 0 || og.getGen() < 0 || og.getGen() > 65535) return PdfNull{};
    return PdfRef{object_id_of(v)};
  }
  if (v.isBool()) return v.getBoolValue();
  if (v.isInteger()) return static_cast<std::int64_t>(v.getIntValue());
  // Kept as text, since single precision would lose digits of a value such as 841.889763779528.
  if (v.isReal()) return pdf_source_real(v.getRealValue());
  if (v.isName()) return PdfName{v.getName().substr(1)};
  if (v.isString()) return PdfString{v.getStringValue(), is_binary(v.getStringValue())};
  if (v.isArray()) {
    PdfArray out;
    const int n = v.getArrayNItems();
    // A negative count cast to size_t would ask for an enormous reservation.
    out.reserve(static_cast<std::size_t>(std::max(n, 0)));
    for (int i = 0; i < n; ++i) out.push_back(convert(v.getArrayItem(i), depth + 1, false));
    return out;
  }
  if (v.isStream()) return PdfStream{convert_dict(v.getDict(), depth), {}};
  if (v.isDictionary()) return convert_dict(v, depth);
  return PdfNull{};
}

struct ToQpdf {
  QPDF& file;
  QPDFObjectHandle operator()(const PdfNull&) { return QPDFObjectHandle::newNull(); }
  QPDFObjectHandle operator()(bool b) { return QPDFObjectHandle::newBool(b); }
  QPDFObjectHandle operator()(std::int64_t i) { return QPDFObjectHandle::newInteger(i); }
  QPDFObjectHandle operator()(float f) {
    // Using the shared writer's text keeps exponents out of the file.
    return QPDFObjectHandle::newReal(pdf_syntax(PdfObject{f}));
  }
  QPDFObjectHandle operator()(const PdfName& n) { return QPDFObjectHandle::newName("/" + n.bytes); }
  // The hexadecimal flag is dropped here because the libqpdf handle has no place for it.
  QPDFObjectHandle operator()(const PdfString& s) { return QPDFObjectHandle::newString(s.bytes); }
  QPDFObjectHandle operator()(const PdfArray& a) {
    std::vector<QPDFObjectHandle> items;
    items.reserve(a.size());
    for (const PdfObject& e : a) items.push_back(to_qpdf(e, file));
    return QPDFObjectHandle::newArray(items);
  }
  QPDFObjectHandle operator()(const PdfDict& d) {
    QPDFObjectHandle out = QPDFObjectHandle::newDictionary();
    for (const auto& [k, v] : d.entries) out.replaceKey("/" + k, to_qpdf(v, file));
    return out;
  }
  QPDFObjectHandle operator()(const PdfSourceReal& r) { return QPDFObjectHandle::newReal(r.text); }
  // Only a stream's dictionary is kept on this side.
  QPDFObjectHandle operator()(const PdfStream& s) { return (*this)(s.dict); }
  QPDFObjectHandle operator()(const PdfRef& r) {
    return file.getObject(static_cast<int>(r.id.num), static_cast<int>(r.id.gen));
  }
};

}  // namespace

PdfObject from_qpdf(QPDFObjectHandle value) { return convert(value, 0, true); }

PdfObject from_qpdf_value(QPDFObjectHandle value) { return convert(value, 0, false); }

QPDFObjectHandle to_qpdf(const PdfObject& value, QPDF& file) {
  return std::visit(ToQpdf{file}, value.value);
}

ObjectId object_id_of(QPDFObjectHandle indirect) {
  const QPDFObjGen og = indirect.getObjGen();
  // Clamping comes before narrowing, so -2 becomes 0, which names no object, and does not wrap to
  // a huge number.
  return ObjectId{static_cast<std::uint32_t>(std::max(og.getObj(), 0)),
                  static_cast<std::uint16_t>(std::clamp(og.getGen(), 0, 65535))};
}

std::string decoded_stream_text(QPDFObjectHandle stream) {
  try {
    // Undoes general-purpose filters such as Flate. libqpdf throws when others remain, as with
    // JPEG data, and the caller then gets the same empty text as for an empty stream.
    auto data = stream.getStreamData(qpdf_dl_generalized);
    return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace velmo::markup
