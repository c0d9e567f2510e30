// The page-edit reader and the markup command reader on any request text:
// each gives a record or one message, and a record's kind is one of the
// names it was read by.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tests/fuzz/fuzz_check.h"
#include "velmo/edit_records/edit.h"
#include "velmo/markup/cmd.h"
#include "velmo/base/json/parse.h"

using velmo::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto value = velmo::json::parse_strict(text);
  if (!value) return 0;
  auto edit = velmo::edit::read_edit(*value);
  if (edit) {
    const velmo::json::JsonValue* kind = value->find("kind");
    require(kind && kind->as_string() && *kind->as_string() == velmo::edit::edit_kind_name(*edit),
            "an edit read under another kind than its own");
  } else {
    require(!edit.error().empty(), "an edit refused without a message");
  }
  auto cmd = velmo::markup::deserialize_cmd(*value);
  if (!cmd) require(!cmd.error().empty(), "a markup command refused without a message");
  return 0;
}
