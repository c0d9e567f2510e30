#include "velmo/markup/cmd.h"

#include <array>

#include "velmo/markup/markup_read.h"

namespace velmo::markup {

namespace {

using de::Field;
using de::into;
using de::into_unless_null;
using de::Result;
using de::Value;
using Error = std::optional<std::string>;

// Takes the record by reference: it is filled while the error is worked out.
template <typename T, typename Record>
Result<T> finish(Error error, Record& record) {
  if (error) return std::unexpected(std::move(*error));
  return T(std::move(record));
}

constexpr std::array<std::string_view, 9> cmd_kinds{"add",    "paste",    "update",
                                                    "move",   "delete",   "reply",
                                                    "setScale", "undo", "redo"};
constexpr std::string_view cmd_expected = "internally tagged enum Cmd";

Result<Cmd> cmd_members(const Value& v, std::size_t kind) {
  switch (kind) {
    case 0: {
      cmd::Add c;
      Field f[]{{"drafts", into(c.drafts, [](const Value& d) { return de::list<Draft>(d, deserialize_draft); }), true}};
      return finish<Cmd>(de::read_fields(v, cmd_expected, f), c);
    }
    case 1: {
      cmd::Paste c;
      Field f[]{{"items", into(c.items, [](const Value& d) { return de::list<Pasted>(d, deserialize_pasted); }), true},
                {"page", into(c.page, de::usize), true},
                {"dx", into(c.dx, de::f64), true},
                {"dy", into(c.dy, de::f64), true}};
      return finish<Cmd>(de::read_fields(v, cmd_expected, f), c);
    }
    case 2: {
      cmd::Update c;
      Field f[]{{"ids", into(c.ids, de::uid_list), true},
                {"patch", into(c.patch, deserialize_patch), true}};
      return finish<Cmd>(de::read_fields(v, cmd_expected, f), c);
    }
    case 3: {
      cmd::Move c;
      Field f[]{{"ids", into(c.ids, de::uid_list), true},
                {"dx", into(c.dx, de::f64), true},
                {"dy", into(c.dy, de::f64), true}};
      return finish<Cmd>(de::read_fields(v, cmd_expected, f), c);
    }
    case 4: {
      cmd::Delete c;
      Field f[]{{"ids", into(c.ids, de::uid_list), true}};
      return finish<Cmd>(de::read_fields(v, cmd_expected, f), c);
    }
    case 5: {
      cmd::Reply c;
      Field f[]{{"id", into(c.id, de::u32), true}, {"text", into(c.text, de::string), true}};
      return finish<Cmd>(de::read_fields(v, cmd_expected, f), c);
    }
    case 6: {
      cmd::SetScale c;
      Field f[]{{"pages", into(c.pages, de::usize_list), true},
                {"scale", into_unless_null(c.scale, deserialize_scale)},
                {"rescale", into(c.rescale, de::boolean), true}};
      return finish<Cmd>(de::read_fields(v, cmd_expected, f), c);
    }
    case 7: return Cmd{cmd::Undo{}};
    default: return Cmd{cmd::Redo{}};
  }
}

}  // namespace

Result<Cmd> deserialize_cmd(const Value& value) {
  if (!value.is_object()) return std::unexpected(de::invalid_type(value, cmd_expected));
  const auto tag = value.find("kind");
  if (tag == value.end()) return std::unexpected(de::missing_field("kind"));
  auto kind = de::variant_index(*tag, cmd_kinds);
  if (!kind) return std::unexpected(std::move(kind.error()));
  return cmd_members(value, *kind);
}

Result<Draft> deserialize_draft(const Value& value) {
  Draft d;
  Field f[]{{"kind", into(d.kind, kind_from_value), true},
            {"page", into(d.page, de::usize), true},
            {"geom", into(d.geom, geom_from_value), true},
            {"style", into(d.style, style_patch_from_value)},
            {"text", into_unless_null(d.text, de::string)},
            {"subject", into_unless_null(d.subject, de::string)},
            {"comment", into_unless_null(d.comment, de::string)}};
  return finish<Draft>(de::read_fields(value, "struct Draft", f), d);
}

Result<Pasted> deserialize_pasted(const Value& value) {
  Pasted p;
  Field f[]{{"kind", into(p.kind, kind_from_value), true},
            {"geom", into(p.geom, geom_from_value), true},
            {"style", into(p.style, style_from_value), true},
            {"text", into(p.text, de::string)},
            {"subject", into(p.subject, de::string)},
            {"comment", into(p.comment, de::string)}};
  return finish<Pasted>(de::read_fields(value, "struct Pasted", f), p);
}

Result<Patch> deserialize_patch(const Value& value) {
  Patch p;
  Field f[]{{"geom", into_unless_null(p.geom, geom_from_value)},
            {"style", into_unless_null(p.style, style_patch_from_value)},
            {"text", into_unless_null(p.text, de::string)},
            {"subject", into_unless_null(p.subject, de::string)},
            {"comment", into_unless_null(p.comment, de::string)},
            {"status", into_unless_null(p.status, de::string)},
            {"assignee", into_unless_null(p.assignee, de::string)},
            {"depth", into_unless_null(p.depth, de::f64)}};
  return finish<Patch>(de::read_fields(value, "struct Patch", f), p);
}

Result<Scale> deserialize_scale(const Value& value) { return scale_from_value(value); }
Result<Style> deserialize_style(const Value& value) { return style_from_value(value); }

}  // namespace velmo::markup
