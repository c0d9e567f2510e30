// The markup command the page sends, and the records that travel inside it.
// Reading is all or nothing: a command is read whole or refused with the
// reader's message.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "velmo/markup/markup_read.h"
#include "velmo/markup/records.h"
#include "velmo/base/json/read.h"

namespace velmo::markup {

// A markup to be made.
struct Draft {
  MarkupKind kind = MarkupKind::other;
  std::uint64_t page = 0;
  Geom geom;
  StylePatch style;
  // None and the empty text differ: a subject of none gets the kind's name.
  std::optional<std::string> text;
  std::optional<std::string> subject;
  std::optional<std::string> comment;
};

// A copy of the user's content of one markup, as the page took it.
struct Pasted {
  MarkupKind kind = MarkupKind::other;
  Geom geom;
  Style style;
  std::string text;
  std::string subject;
  std::string comment;
};

// A change to existing markups; a member that is not given changes nothing.
struct Patch {
  std::optional<Geom> geom;
  std::optional<StylePatch> style;
  std::optional<std::string> text;
  std::optional<std::string> subject;
  std::optional<std::string> comment;
  std::optional<std::string> status;
  std::optional<std::string> assignee;
  std::optional<double> depth;  // above 0 sets the depth, otherwise removes it
};

namespace cmd {
struct Add {
  std::vector<Draft> drafts;
};
struct Paste {
  std::vector<Pasted> items;
  std::uint64_t page = 0;
  double dx = 0, dy = 0;
};
struct Update {
  std::vector<std::uint32_t> ids;
  Patch patch;
};
struct Move {
  std::vector<std::uint32_t> ids;
  double dx = 0, dy = 0;
};
struct Delete {
  std::vector<std::uint32_t> ids;
};
struct Reply {
  std::uint32_t id = 0;
  std::string text;
};
struct SetScale {
  std::vector<std::uint64_t> pages;
  std::optional<Scale> scale;  // none clears the scale
  bool rescale = false;
};
struct Undo {};
struct Redo {};
}  // namespace cmd

using Cmd = std::variant<cmd::Add, cmd::Paste, cmd::Update, cmd::Move, cmd::Delete, cmd::Reply,
                         cmd::SetScale, cmd::Undo, cmd::Redo>;

ReadResult<Cmd> deserialize_cmd(const JsonValue& value);
ReadResult<Draft> deserialize_draft(const JsonValue& value);
ReadResult<Pasted> deserialize_pasted(const JsonValue& value);
ReadResult<Patch> deserialize_patch(const JsonValue& value);
ReadResult<Scale> deserialize_scale(const JsonValue& value);
ReadResult<Style> deserialize_style(const JsonValue& value);

// So that json::read_as<Draft> and json::read_arg<Draft> find the reader.
inline ReadResult<Draft> read_json(json::Tag<Draft>, const JsonValue& value) {
  return deserialize_draft(value);
}

}  // namespace velmo::markup
