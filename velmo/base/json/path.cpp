/*
 * Reads path arguments as strings, refusing a text that holds a NUL, and unwraps lists of them
 * into plain strings.
 */
#include "velmo/base/json/path.h"

namespace velmo::json {

std::expected<PathText, std::string> read_json(Tag<PathText>, const JsonValue& value) {
  auto text = read_string(value);
  if (!text) return std::unexpected(std::move(text.error()));
  if (text->find('\0') != std::string::npos)
    return std::unexpected(invalid_value(value, "a path without NUL characters"));
  return PathText{std::move(*text)};
}

// Takes the list by value so that its texts can be moved out.
std::vector<std::string> path_texts(std::vector<PathText> paths) {
  std::vector<std::string> texts;
  texts.reserve(paths.size());
  for (PathText& path : paths) texts.push_back(std::move(path.text));
  return texts;
}

}  // namespace velmo::json
