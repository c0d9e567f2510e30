// What pages say: their text, the text in a box, links, the word count, text
// export and search.
#include "velmo/pdf/text_commands.h"
#include "velmo/shell/command_args.h"
#include "velmo/shell/commands.h"
#include "velmo/base/file_io.h"
#include "velmo/base/json/path.h"

namespace velmo::shell::commands {
namespace {

using pdf::DocId;

// The app state must already hold an engine, as the pointer is dereferenced unchecked.
pdf::EngineHandle& engine_of(CommandEnv& env) { return *app_of(env).engine; }

}  // namespace

platform::Reply export_text(CommandEnv& env, const json::JsonValue& args) {
  Args in(args, "export_text");
  auto doc = in.get<DocId>("doc");
  auto dest = in.get<json::PathText>("dest");
  // This has to come before any dereference, since an argument that failed to read holds no value.
  // The same check guards every command below.
  if (!in) return in.error();
  // The export reaches the disk through this callback, which hands each target and its bytes to
  // write_file_atomic. The writer's second member is left empty.
  pdf::FileWriter files{
      [](const std::filesystem::path& target, std::string_view bytes) { return write_file_atomic(target, bytes); },
      {}};
  return json_reply(pdf::export_text(engine_of(env), files, *doc, dest->text));
}

platform::Reply page_links(CommandEnv& env, const json::JsonValue& args) {
  Args in(args, "page_links");
  auto doc = in.get<DocId>("doc");
  auto page = in.get<std::uint64_t>("page");
  if (!in) return in.error();
  return json_reply(pdf::page_links(engine_of(env), *doc, *page));
}

platform::Reply page_text(CommandEnv& env, const json::JsonValue& args) {
  Args in(args, "page_text");
  auto doc = in.get<DocId>("doc");
  auto page = in.get<std::uint64_t>("page");
  if (!in) return in.error();
  return json_reply(pdf::page_text(engine_of(env), *doc, *page));
}

platform::Reply search(CommandEnv& env, const json::JsonValue& args) {
  Args in(args, "search");
  auto doc = in.get<DocId>("doc");
  auto query = in.get<std::string>("query");
  auto from = in.get<std::uint32_t>("from");
  auto count = in.get<std::uint32_t>("count");
  auto match_case = in.get<bool>("matchCase");
  auto whole_word = in.get<bool>("wholeWord");
  if (!in) return in.error();
  // The braces fill the query by position. from and count share one type, as do the two flags, so
  // swapping either pair would still compile and search for the wrong thing.
  return json_text_reply(pdf::search_text(engine_of(env), *doc, {*query, *from, *count, *match_case, *whole_word}));
}

platform::Reply text_in(CommandEnv& env, const json::JsonValue& args) {
  Args in(args, "text_in");
  auto doc = in.get<DocId>("doc");
  auto page = in.get<std::uint64_t>("page");
  // Exactly four numbers, handed on as read; this function puts no order or minimum size on them.
  auto rect = in.get<std::array<float, 4>>("rect");
  if (!in) return in.error();
  return json_reply(pdf::text_in(engine_of(env), *doc, *page, *rect));
}

platform::Reply word_count(CommandEnv& env, const json::JsonValue& args) {
  Args in(args, "word_count");
  auto doc = in.get<DocId>("doc");
  if (!in) return in.error();
  // Takes the document alone, so the count is not tied to a page as page_text is.
  return json_reply(pdf::word_count(engine_of(env), *doc));
}

}  // namespace velmo::shell::commands
