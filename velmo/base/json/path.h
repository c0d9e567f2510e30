// A path argument: the page names files by text. A NUL character cannot be
// part of a path: the system would end the path there and reach another
// file, so such a text is refused as a malformed argument:
//   "invalid value: string \"a.pdf\0junk\", expected a path without NUL characters"
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "velmo/base/json/read.h"

namespace velmo::json {

struct PathText {
  std::string text;
};

std::expected<PathText, std::string> read_json(Tag<PathText>, const JsonValue& value);

// The texts of a list of paths, in order.
std::vector<std::string> path_texts(std::vector<PathText> paths);

}  // namespace velmo::json
