// A font's ToUnicode map can give one glyph the text of a whole word (a
// ligature, a logo, a glyph made for a name). When redaction takes that
// glyph off the page the map still spells the word for anyone who reads the
// font, so the entries whose text holds a marked word are taken out of the
// maps of the fonts the redacted pages use.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "velmo/pdf/object_scan.h"

namespace velmo::doc::redact {

// `cmap` without the bfchar and bfrange entries whose text, white space left
// out, holds one of `marked` (compact texts); none when no entry does. An
// entry of a bfrange's list keeps its place and maps to U+FFFD.
std::optional<std::string> unicode_map_without(std::string_view cmap, const std::vector<std::string>& marked);

// Rewrites the ToUnicode maps of the fonts `page` uses, in its resources and
// those of the forms it draws, at any depth; `seen` keeps a shared font or
// form from being visited twice. Answers whether a map changed.
bool clean_unicode_maps(QPDFObjectHandle page, const std::vector<std::string>& marked, std::set<QPDFObjGen>& seen);

}  // namespace velmo::doc::redact
