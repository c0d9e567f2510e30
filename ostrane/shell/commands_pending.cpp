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

// The picture reduction of the optimise preview: {dpi, quality}, read in
// ascending order of the member names.
struct Shrink {
  float dpi = 0;
  std::uint8_t quality = 0;
};

std::expected<Shrink, std::string> read_shrink(const JsonValue& value) {
  if (!value.as_object()) return std::unexpected(json::invalid_type(value, "struct Shrink"));
  Shrink shrink;
  const JsonValue* dpi = value.find("dpi");
  if (!dpi) return std::unexpected(json::missing_field("dpi"));
  auto dpi_value = json::read_as<float>(*dpi);
  if (!dpi_value) return std::unexpected(dpi_value.error());
  const JsonValue* quality = value.find("quality");
  if (!quality) return std::unexpected(json::missing_field("quality"));
  auto quality_value = json::read_as<std::uint8_t>(*quality);
  if (!quality_value) return std::unexpected(quality_value.error());
  return Shrink{*dpi_value, *quality_value};
}

// The edit request is read whole by the edit model; here it must be an object.
std::expected<JsonValue, std::string> read_edit(const JsonValue& value) {
  if (!value.as_object()) return std::unexpected(json::invalid_type(value, "internally tagged enum Edit"));
  return value;
}

enum class Kind { doc, uid, u32, u8, flag, text, path, paths, uids, f32, area, optional_text, optional_path, shrink, edit };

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
    case Kind::shrink:
      (void)in.get<std::optional<Shrink>>(key.name, [](const JsonValue& v) -> std::expected<std::optional<Shrink>, std::string> {
        if (v.is_null()) return std::optional<Shrink>();
        auto shrink = read_shrink(v);
        if (!shrink) return std::unexpected(shrink.error());
        return std::optional<Shrink>(*shrink);
      });
      break;
    case Kind::edit: (void)in.get<JsonValue>(key.name, read_edit); break;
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

const std::array<PendingCommand, 38>& pending_commands() {
  using enum Kind;
  static const std::array<PendingCommand, 38> table = {{
      {"blank_pages", Part::engine, {kDoc}},
      {"combine_files", Part::engine, {{"paths", paths}}},
      {"compare_docs", Part::engine, {{"older", doc}, {"newer", doc}}},
      {"doc_properties", Part::engine, {kDoc}},
      {"doc_state", Part::engine, {kDoc}},
      {"edit_doc", Part::edits, {kDoc, {"edit", edit}}},
      {"email_copy", Part::engine, {kDoc, {"name", text}}},
      {"export_images", Part::engine, {kDoc, {"uids", uids}, {"dir", path}, {"format", text}, {"dpi", f32}}},
      {"export_pages", Part::engine, {kDoc, {"uids", uids}, {"dest", path}}},
      {"export_text", Part::engine, {kDoc, {"dest", path}}},
      {"extract_pictures", Part::engine, {kDoc, {"dir", path}}},
      {"find_fields", Part::engine, {kDoc}},
      {"find_text", Part::engine,
       {kDoc, {"query", text}, {"matchCase", flag}, {"wholeWord", flag}, {"from", u32}, {"count", u32}}},
      {"forget_versions", Part::engine, {{"path", path}}},
      {"list_annots", Part::engine, {kDoc, kUid}},
      {"list_attachments", Part::engine, {kDoc}},
      {"list_fields", Part::engine, {kDoc, kUid}},
      {"n_up", Part::engine, {kDoc, {"cols", u8}, {"rows", u8}, {"booklet", flag}}},
      {"ocr_page", Part::recognition, {kDoc, kUid, {"lang", optional_text}, {"skipIfText", flag}}},
      {"open_pdf", Part::engine, {{"path", path}, {"password", optional_text}}},
      {"optimize_preview", Part::engine, {kDoc, {"linearize", flag}, {"shrink", shrink}}},
      {"outline", Part::engine, {kDoc}},
      {"outline_tree", Part::engine, {kDoc}},
      {"page_labels", Part::engine, {kDoc}},
      {"page_links", Part::engine, {kDoc, kUid}},
      {"page_text", Part::engine, {kDoc, kUid}},
      {"redaction_marks", Part::engine, {kDoc}},
      {"render_page", Part::engine, {kDoc, kUid, {"width", u32}, {"thumb", flag}}},
      {"repair_pdf", Part::engine, {{"path", path}}},
      {"save_attachment", Part::engine, {kDoc, {"name", text}, {"dest", path}}},
      {"save_doc", Part::engine, {kDoc, {"dest", optional_path}, {"copy", flag}, {"lock", flag}}},
      {"scan_region", Part::recognition, {kDoc, kUid, {"area", area}, {"lang", optional_text}}},
      {"search", Part::engine, {kDoc, {"query", text}, {"from", u32}, {"count", u32}}},
      {"text_blocks", Part::engine, {kDoc, kUid}},
      {"text_edit_begin", Part::engine, {kDoc, kUid, {"objects", uids}}},
      {"text_edit_end", Part::engine, {kDoc}},
      {"text_edit_update", Part::engine, {kDoc, {"text", text}}},
      {"word_count", Part::engine, {kDoc}},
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
