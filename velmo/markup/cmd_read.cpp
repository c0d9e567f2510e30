/*
 * Reads the page's JSON into a command. The "kind" tag is matched against a list first, and its
 * index picks which members are read. Readers that take members pull them through an ObjectReader
 * and then ask finish for the outcome, so a result must not be returned without that call. The
 * readers for drafts, pasted items, patches and scales also serve as the member readers of the
 * commands that carry them.
 */
#include "velmo/markup/cmd.h"

#include <array>

#include "velmo/base/json/object_reader.h"
#include "velmo/base/json/tagged.h"

namespace velmo::markup {

namespace {

using json::ObjectReader;

// The order is tied to the case numbers in cmd_members: "add" is 0, "reply" is 5 and "redo" is 8.
// A name inserted in the middle would shift the cases after it.
constexpr std::array<std::string_view, 9> cmd_kinds{"add",    "paste",    "update",
                                                    "move",   "delete",   "reply",
                                                    "setScale", "undo", "redo"};
constexpr std::string_view cmd_expecting = "internally tagged enum Cmd";

template <typename T, typename Read>
auto list_of(Read read) {
  // The reader is captured by value because the lambda is called after list_of has returned.
  return [read](const JsonValue& v) { return json::read_sequence<T>(v, read); };
}

template <typename Kind>
ReadResult<Cmd> finish(const ObjectReader& r, Kind c) {
  // Arguments are evaluated before the body runs, so even in the one-line calls the members have
  // been read by now and this check covers them.
  if (auto status = r.finish(); !status) return std::unexpected(status.error());
  return Cmd{std::move(c)};
}

// Members are read in declaration order, so that among absent ones the first
// declared is the one named.
ReadResult<Cmd> cmd_members(const JsonValue& v, std::size_t kind) {
  ObjectReader r(v, cmd_expecting);
  using Ids = std::vector<std::uint32_t>;
  switch (kind) {
    case 0: return finish(r, cmd::Add{r.required<std::vector<Draft>>("drafts", list_of<Draft>(deserialize_draft))});
    case 1: {
      cmd::Paste c;
      c.items = r.required<std::vector<Pasted>>("items", list_of<Pasted>(deserialize_pasted));
      c.page = r.required<std::uint64_t>("page");
      c.dx = r.required<double>("dx");
      c.dy = r.required<double>("dy");
      return finish(r, std::move(c));
    }
    case 2: {
      cmd::Update c;
      c.ids = r.required<Ids>("ids");
      c.patch = r.required<Patch>("patch", deserialize_patch);
      return finish(r, std::move(c));
    }
    case 3: {
      cmd::Move c;
      c.ids = r.required<Ids>("ids");
      c.dx = r.required<double>("dx");
      c.dy = r.required<double>("dy");
      return finish(r, std::move(c));
    }
    case 4: return finish(r, cmd::Delete{r.required<Ids>("ids")});
    case 5: {
      cmd::Reply c;
      c.id = r.required<std::uint32_t>("id");
      c.text = r.required<std::string>("text");
      return finish(r, std::move(c));
    }
    case 6: {
      cmd::SetScale c;
      c.pages = r.required<std::vector<std::uint64_t>>("pages");
      // No scale is a valid request, as it clears the sheets' scales, while a missing rescale is
      // an error.
      c.scale = r.optional<Scale>("scale", deserialize_scale);
      c.rescale = r.required<bool>("rescale");
      return finish(r, std::move(c));
    }
    // Undo and redo ignore every other member.
    case 7: return Cmd{cmd::Undo{}};
    default: return Cmd{cmd::Redo{}};
  }
}

}  // namespace

ReadResult<Cmd> deserialize_cmd(const JsonValue& value) {
  auto kind = json::read_tag(value, "kind", cmd_kinds, cmd_expecting);
  if (!kind) return std::unexpected(std::move(kind.error()));
  return cmd_members(value, *kind);
}

ReadResult<Draft> deserialize_draft(const JsonValue& value) {
  ObjectReader r(value, "struct Draft");
  Draft d;
  d.kind = r.required<MarkupKind>("kind", kind_from_value);
  d.page = r.required<std::uint64_t>("page");
  d.geom = r.required<Geom>("geom", geom_from_value);
  // A missing style becomes an empty patch. The texts stay optional so that markup_from_draft can
  // tell a missing subject from an empty one.
  d.style = r.defaulted<StylePatch>("style", {}, style_patch_from_value);
  d.text = r.optional<std::string>("text");
  d.subject = r.optional<std::string>("subject");
  d.comment = r.optional<std::string>("comment");
  return r.finish(std::move(d));
}

ReadResult<Pasted> deserialize_pasted(const JsonValue& value) {
  ObjectReader r(value, "struct Pasted");
  Pasted p;
  p.kind = r.required<MarkupKind>("kind", kind_from_value);
  p.geom = r.required<Geom>("geom", geom_from_value);
  p.style = r.required<Style>("style", style_from_value);
  // Missing texts become empty ones. For the subject both end the same way, since pasting gives an
  // empty subject the kind's name.
  p.text = r.defaulted<std::string>("text", "");
  p.subject = r.defaulted<std::string>("subject", "");
  p.comment = r.defaulted<std::string>("comment", "");
  return r.finish(std::move(p));
}

ReadResult<Patch> deserialize_patch(const JsonValue& value) {
  ObjectReader r(value, "struct Patch");
  Patch p;
  // Each member is optional and stays none when absent, so applying the patch leaves that field
  // alone.
  p.geom = r.optional<Geom>("geom", geom_from_value);
  p.style = r.optional<StylePatch>("style", style_patch_from_value);
  p.text = r.optional<std::string>("text");
  p.subject = r.optional<std::string>("subject");
  p.comment = r.optional<std::string>("comment");
  p.status = r.optional<std::string>("status");
  p.assignee = r.optional<std::string>("assignee");
  p.depth = r.optional<double>("depth");
  return r.finish(std::move(p));
}

ReadResult<Scale> deserialize_scale(const JsonValue& value) { return scale_from_value(value); }
ReadResult<Style> deserialize_style(const JsonValue& value) { return style_from_value(value); }

}  // namespace velmo::markup
