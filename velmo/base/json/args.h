// Reading one argument of a command from the invocation's argument object,
// with the dispatcher's texts:
//   absent:        "command markup_cmd missing required key cmd"
//   not readable:  "invalid args `cmd` for command `markup_cmd`: <the reader's message>"
// Every argument must be given. One of type std::optional<T> may be null,
// which means none; only an argument read with `Absent::means_none` may also
// be left out (the few whose callers are allowed to omit them).
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "velmo/base/json/read.h"
#include "velmo/base/json/value.h"

namespace velmo::json {

std::string missing_argument(std::string_view command, std::string_view key);
std::string invalid_argument(std::string_view command, std::string_view key, std::string_view reason);

enum class Absent { refused, means_none };

template <typename T, typename Read>
std::expected<T, std::string> read_arg(const JsonValue& args, std::string_view command,
                                       std::string_view key, Read&& read, Absent absent = Absent::refused) {
  const JsonValue* value = args.find(key);
  if (!value) {
    if constexpr (detail::is_optional<T>::value) {
      if (absent == Absent::means_none) return T{};
    }
    return std::unexpected(missing_argument(command, key));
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
