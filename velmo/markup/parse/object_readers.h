// Small readers of PDF values that tolerate anything other programs write:
// a wrong type is an absent value, never an error.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <qpdf/QPDFObjectHandle.hh>

#include "velmo/markup/parse/read_value.h"

#include "velmo/markup/records.h"

namespace velmo::markup {

// The value a reference chain ends at; null for a missing object. libqpdf
// follows references itself, so this only turns unusable values into null.
QPDFObjectHandle resolve_object(QPDFObjectHandle value);
ReadValue resolve_object(ReadValue value);
// The entry, resolved, when it is a dictionary (a stream does not count).
std::optional<ReadValue> dict_entry_dict(ReadValue dict, std::string_view key);
std::optional<QPDFObjectHandle> dict_entry_dict(QPDFObjectHandle dict, std::string_view key);
// A resolved number, integer or real.
std::optional<double> read_number(ReadValue value);
// An array whose number elements (non-numbers passed over) are exactly four.
std::optional<std::array<double, 4>> read_rect4(ReadValue value);
// The entry as an array of numbers only; one non-number gives none.
std::optional<std::vector<double>> read_annot_numbers(ReadValue dict, std::string_view key);
// A name's bytes (invalid UTF-8 replaced) or a string decoded as a PDF text string.
std::optional<std::string> read_annot_name(ReadValue dict, std::string_view key);
// PDF text string bytes as UTF-8: UTF-16BE or UTF-8 with a byte-order mark,
// otherwise PDFDocEncoding (undefined bytes dropped). None when malformed.
std::optional<std::string> decode_pdf_text(std::string_view bytes);
// A Measure dictionary's scale, or none.
std::optional<Scale> read_measure_scale(ReadValue measure);

}  // namespace velmo::markup
