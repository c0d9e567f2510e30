// The strict JSON reader on any text the page could send. Beyond not
// crashing: what it accepts the JSON library accepts too, what it accepts
// it writes back as text that reads again to the same writing, and every
// refusal is a message with a place or a named field.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tests/fuzz/fuzz_check.h"
#include "velmo/base/json/parse.h"
#include "velmo/base/json/write.h"

namespace json = velmo::json;
using velmo::fuzz::require;

namespace {

std::size_t depth_of(const json::JsonValue& value) {
  std::size_t deepest = 0;
  if (const json::Array* items = value.as_array())
    for (const json::JsonValue& item : *items) deepest = std::max(deepest, depth_of(item));
  else if (const json::Object* members = value.as_object())
    for (const json::Member& member : *members) deepest = std::max(deepest, depth_of(member.value));
  else
    return 0;
  return deepest + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = json::parse_strict(text);
  if (!parsed) {
    const std::string& message = parsed.error();
    require(!message.empty(), "a refusal without a message");
    require(message.find(" at line ") != std::string::npos || message.starts_with("duplicate field `"),
            "a syntax error without its place");
    return 0;
  }
  require(depth_of(*parsed) <= json::max_depth, "nesting beyond the limit accepted");
  require(nlohmann::json::accept(text), "accepted a text the JSON library refuses");
  const std::string written = json::write_json(json::to_ordered_json(*parsed));
  auto again = json::parse_strict(written);
  require(again.has_value(), "its own writing does not read back");
  require(json::write_json(json::to_ordered_json(*again)) == written, "writing is not stable");
  return 0;
}
