#pragma once
// Reading a command's arguments in order and writing its reply. The first
// argument that is missing or does not read stops the reading: the body does
// not run and the reply is that argument's error.
//
//   Args in(args, "render");
//   auto doc = in.get<DocId>("doc");
//   auto page = in.get<std::uint64_t>("page");
//   if (!in) return in.error();

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include <platform/shell.h>

#include "velmo/base/json/args.h"
#include "velmo/base/json/write.h"

namespace velmo::shell {

class Args {
 public:
  Args(const json::JsonValue& args, std::string_view command) : args_(args), command_(command) {}

  // Nothing once this or an earlier argument failed. The argument must be
  // given; for an optional T, null is an engaged empty optional.
  template <typename T>
  std::optional<T> get(std::string_view key) {
    return get<T>(key, json::detail::reader_of<T>());
  }
  template <typename T, typename Read>
  std::optional<T> get(std::string_view key, Read&& read) {
    return read_one<T>(key, std::forward<Read>(read), json::Absent::refused);
  }

  // An argument that callers may leave out: absent and null both read as none.
  template <typename T>
  std::optional<std::optional<T>> get_optional(std::string_view key) {
    return read_one<std::optional<T>>(key, json::detail::reader_of<std::optional<T>>(), json::Absent::means_none);
  }

  explicit operator bool() const { return !error_; }
  platform::Reply error() const { return platform::Reply::error(*error_); }

 private:
  template <typename T, typename Read>
  std::optional<T> read_one(std::string_view key, Read&& read, json::Absent absent) {
    if (error_) return std::nullopt;
    auto value = json::read_arg<T>(args_, command_, key, std::forward<Read>(read), absent);
    if (!value) {
      error_ = std::move(value.error());
      return std::nullopt;
    }
    return std::move(*value);
  }

  const json::JsonValue& args_;
  std::string_view command_;
  std::optional<std::string> error_;
};

inline platform::Reply json_reply(const nlohmann::ordered_json& value) {
  return platform::Reply::json(json::write_json(value));
}
inline platform::Reply json_reply(const nlohmann::json& value) { return platform::Reply::json(json::write_json(value)); }
inline platform::Reply null_reply() { return platform::Reply::json("null"); }

template <typename T>
platform::Reply json_reply(const std::expected<T, std::string>& result) {
  if (!result) return platform::Reply::error(result.error());
  return json_reply(*result);
}

// For bodies that write their own JSON text.
inline platform::Reply json_text_reply(std::string text) { return platform::Reply::json(std::move(text)); }
inline platform::Reply json_text_reply(std::expected<std::string, std::string> result) {
  if (!result) return platform::Reply::error(std::move(result.error()));
  return platform::Reply::json(std::move(*result));
}

inline platform::Reply null_reply(const std::expected<void, std::string>& result) {
  if (!result) return platform::Reply::error(result.error());
  return null_reply();
}

// The engine's buffer becomes the reply as it is: a full-page picture runs to
// tens of megabytes.
inline platform::Reply bytes_reply(std::expected<std::vector<std::uint8_t>, std::string> result) {
  if (!result) return platform::Reply::error(std::move(result.error()));
  return platform::Reply::bytes(std::move(*result));
}

}  // namespace velmo::shell
