// Reading one argument of a command from the invocation's argument object,
// with the dispatcher's texts:
//   absent:        "command markup_cmd missing required key cmd"
//   not readable:  "invalid args `cmd` for command `markup_cmd`: <the reader's message>"
// An argument of type std::optional<T> may be absent or null; both mean none.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "velmo/shell/json/read.h"
#include "velmo/shell/json/value.h"

namespace velmo::json {

std::string missing_argument(std::string_view command, std::string_view key);
std::string invalid_argument(std::string_view command, std::string_view key, std::string_view reason);

template <typename T, typename Read>
std::expected<T, std::string> read_arg(const JsonValue& args, std::string_view command,
                                       std::string_view key, Read&& read) {
  const JsonValue* value = args.find(key);
  if (!value) {
    if constexpr (detail::is_optional<T>::value) return T{};
    else return std::unexpected(missing_argument(command, key));
  }
  std::expected<T, std::string> read_value = read(*value);
  if (!read_value) return std::unexpected(invalid_argument(command, key, read_value.error()));
  return read_value;
}

template <typename T>
std::expected<T, std::string> read_arg(const JsonValue& args, std::string_view command,
                                       std::string_view key) {
  return read_arg<T>(args, command, key, detail::reader_of<T>());
}

}  // namespace velmo::json
