// Commands whose bodies come with later parts of the editor (the document
// engine, the edit model, text recognition). Each reads its arguments exactly
// as the finished command will, so a caller with wrong arguments learns that
// now, and then answers that the command is not available yet; none pretends
// to have done its work.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "ostrane/shell/commands.h"
#include "velmo/shell/command_args.h"
#include "velmo/base/json/path.h"

namespace ostrane::shell::commands {
namespace {

namespace json = velmo::json;
using json::JsonValue;
using velmo::shell::Args;

enum class Kind { doc, uid, u32, u8, flag, text, path, paths, uids, f32, area, optional_text, optional_path };

struct Key {
  std::string_view name;
  Kind kind;
};

// Reads one argument of its kind into nothing: only whether it reads counts.
void read_key(Args& in, const Key& key) {
  switch (key.kind) {
    case Kind::doc:
    case Kind::uid:
    case Kind::u32: (void)in.get<std::uint32_t>(key.name); break;
    case Kind::u8: (void)in.get<std::uint8_t>(key.name); break;
    case Kind::flag: (void)in.get<bool>(key.name); break;
    case Kind::text: (void)in.get<std::string>(key.name); break;
    case Kind::path: (void)in.get<json::PathText>(key.name); break;
    case Kind::paths: (void)in.get<std::vector<json::PathText>>(key.name); break;
    case Kind::uids: (void)in.get<std::vector<std::uint32_t>>(key.name); break;
    case Kind::f32: (void)in.get<float>(key.name); break;
    case Kind::area: (void)in.get<std::array<float, 4>>(key.name); break;
    case Kind::optional_text: (void)in.get_optional<std::string>(key.name); break;
    case Kind::optional_path: (void)in.get_optional<json::PathText>(key.name); break;
  }
}

enum class Part { engine, edits, recognition };

struct PendingCommand {
  std::string_view name;
  Part part;
  std::initializer_list<Key> keys;
};

constexpr Key kDoc{"doc", Kind::doc};
constexpr Key kUid{"uid", Kind::uid};

const std::array<PendingCommand, 4>& pending_commands() {
  using enum Kind;
  static const std::array<PendingCommand, 4> table = {{
      {"email_copy", Part::engine, {kDoc, {"name", text}}},
      {"ocr_page", Part::recognition, {kDoc, kUid, {"lang", optional_text}, {"skipIfText", flag}}},
      {"scan_region", Part::recognition, {kDoc, kUid, {"area", area}, {"lang", optional_text}}},
      {"text_edit_update", Part::engine, {kDoc, {"text", text}}},
  }};
  return table;
}

std::string_view missing_part(Part part) {
  switch (part) {
    case Part::engine: return "document engine";
    case Part::edits: return "edit model";
    case Part::recognition: return "text recognition";
  }
  return "";
}

}  // namespace

platform::Reply pending(CommandEnv&, const CommandCall& call) {
  const auto& table = pending_commands();
  auto it = std::ranges::find(table, call.name, &PendingCommand::name);
  if (it == table.end()) return platform::Reply::error(fmt::format("{} is not available yet", call.name));
  Args in(call.args, call.name);
  for (const Key& key : it->keys) read_key(in, key);
  if (!in) return in.error();
  return platform::Reply::error(
      fmt::format("{} is not available yet: this build of Ostrane has no {}", call.name, missing_part(it->part)));
}

}  // namespace ostrane::shell::commands
