// An open drawing for markup tests: a session in the map whose markups are
// read, driven through the command functions with JSON text in and out.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "velmo/markup/commands.h"
#include "velmo/base/json/parse.h"
#include "velmo/base/json/write.h"

namespace velmo::markup::testing {

using ordered_json = nlohmann::ordered_json;

// Request text as the dispatcher reads it; a test's own JSON is well formed.
inline json::JsonValue parse(std::string_view text) {
  auto value = json::parse_strict(text);
  EXPECT_TRUE(value.has_value()) << text << ": " << (value ? "" : value.error());
  return value.value_or(json::JsonValue());
}

// Reply text as the dispatcher writes it.
inline std::string text(const ordered_json& value) { return json::write_json(value); }

// A reply as the page reads it. The markup writer and the shared writer must
// agree on every number and string, so the text must survive a round trip.
inline ordered_json read_reply(const std::string& reply) {
  ordered_json value = ordered_json::parse(reply);
  EXPECT_EQ(text(value), reply);
  return value;
}

struct TestDoc {
  static constexpr std::uint32_t id = 1;
  SessionMap sessions;
  CommandPrefs prefs{"Ann", {}};

  // Pages of 600 × 800 points: a diagonal of 1000, so the display unit is 1.
  explicit TestDoc(std::size_t pages = 3, bool ready = true) {
    DocSession s = new_doc_session("/drawings/site.pdf", std::nullopt, pages);
    s.store.page_boxes.assign(pages, PageBox{0, 0, 600, 800, 0});
    if (ready) s.store.load.kind = LoadState::Kind::ready;
    sessions.docs.emplace(id, std::move(s));
  }

  DocSession& session() { return sessions.docs.at(id); }

  // The command as the dispatcher runs it: read, then applied.
  JsonReply run(std::string_view cmd_json) {
    auto cmd = deserialize_cmd(parse(cmd_json));
    if (!cmd) return std::unexpected(cmd.error());
    return markup_cmd(sessions, prefs, id, *cmd);
  }

  ordered_json ok(std::string_view cmd_json) {
    auto reply = run(cmd_json);
    EXPECT_TRUE(reply.has_value()) << cmd_json << ": " << (reply ? "" : reply.error());
    return reply ? read_reply(*reply) : ordered_json();
  }

  // Adds one markup from a draft and answers it as the page received it.
  ordered_json add(std::string_view draft_json) {
    ordered_json reply = ok(std::string(R"({"kind":"add","drafts":[)") + std::string(draft_json) + "]}");
    return reply.is_object() && !reply["changed"].empty() ? reply["changed"][0] : ordered_json();
  }

  ordered_json state(Units units = {}) {
    auto reply = markups_state(sessions, units, id);
    EXPECT_TRUE(reply.has_value());
    return reply ? read_reply(*reply) : ordered_json();
  }

  ordered_json travel(std::int32_t by, const EngineHooks& engine = {}) {
    auto reply = history_travel(sessions, prefs, id, by, engine);
    EXPECT_TRUE(reply.has_value()) << (reply ? "" : reply.error());
    return reply ? read_reply(*reply) : ordered_json();
  }

  ordered_json preview(std::string_view draft_json, std::optional<std::uint32_t> of = {}) {
    auto draft = deserialize_draft(parse(draft_json));
    EXPECT_TRUE(draft.has_value()) << (draft ? "" : draft.error());
    if (!draft) return nullptr;
    return read_reply(markup_preview(sessions, prefs, id, *draft, of));
  }
};

}  // namespace velmo::markup::testing
