// The resources a content stream's operators name, read token by token:
// fonts (Tf), XObjects (Do), graphics states (gs), patterns (scn, SCN),
// shadings (sh), colour spaces (cs, CS, an inline image's /CS) and property
// lists (BDC, DP); and whether the stream shows any text.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>

namespace velmo::pdf {

// Names ("/F1") by resource category ("/Font").
using ResourceNames = std::map<std::string, std::set<std::string>>;

struct ContentUse {
  ResourceNames names;
  bool shows_text = false;  // a Tj, TJ, ' or " operator
  bool unreadable = false;  // a stream could not be decoded: the names are not all known
};

// Adds what `content` (decoded content stream bytes) uses to `into`.
void add_content_use(std::string_view content, ContentUse& into);

}  // namespace velmo::pdf
