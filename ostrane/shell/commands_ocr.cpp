// Text recognition: the words of a whole page, and the lines inside a box.
// The engine thread only draws the page; the reading happens on this
// command's own task thread, so the engine serves other requests meanwhile.
#include "ostrane/ocr/ocr_commands.h"
#include "ostrane/pdf/engine.h"
#include "ostrane/shell/commands.h"
#include "velmo/shell/ocr_call.h"
#include "velmo/shell/command_args.h"
#include "velmo/shell/system_commands.h"

namespace ostrane::shell::commands {
namespace {

namespace ocr = ostrane::ocr;

// The app state holds the recogniser, so both commands below go through one holder. It is given a
// factory, not a finished object, and the factory reads the environment.
ocr::Recogniser& recogniser_of(CommandEnv& env) {
  return app_of(env).ocr.get([&env] { return velmo::shell::make_ocr_recogniser(env.env); });
}

// Blocks the task until the engine answers through the reply slot carried in the request, with
// either the picture or an error. The request takes its own copies of doc, uid and size.
pdf::EngineResult<velmo::ocr::OcrPagePicture> page_picture(CommandEnv& env, pdf::DocId doc, pdf::PageUid uid,
                                                           std::uint32_t longest_side) {
  return app_of(env).engine->call<velmo::ocr::OcrPagePicture>([&](pdf::Reply<velmo::ocr::OcrPagePicture> reply) {
    return pdf::EngineRequest(pdf::request::OcrImage{doc, uid, longest_side, std::move(reply)});
  });
}

platform::Reply json_or_error(const std::expected<nlohmann::ordered_json, std::string>& result) {
  if (!result) return platform::Reply::error(result.error());
  return velmo::shell::json_reply(*result);
}

}  // namespace

// Arguments are read first, so a wrong call fails before a page is drawn. The recogniser comes
// next because the picture's size depends on it: longest_picture_side sets the limit that
// page_picture passes to the engine.
platform::Reply ocr_page(CommandEnv& env, const CommandCall& call) {
  auto read = velmo::shell::read_ocr_page_call(call.args, call.name);
  if (!read) return std::move(read.error());

  ocr::Recogniser& engine = recogniser_of(env);
  auto page = page_picture(env, read->doc, read->uid, ocr::longest_picture_side(engine));
  if (!page) return platform::Reply::error(page.error());
  return json_or_error(ocr::ocr_page_result(engine, *page, read->lang, read->skip_if_text));
}

// Follows the same steps as ocr_page, but the reading also gets the box and the page's uid.
platform::Reply scan_region(CommandEnv& env, const CommandCall& call) {
  auto read = velmo::shell::read_scan_region_call(call.args, call.name);
  if (!read) return std::move(read.error());

  ocr::Recogniser& engine = recogniser_of(env);
  auto page = page_picture(env, read->doc, read->uid, ocr::longest_picture_side(engine));
  if (!page) return platform::Reply::error(page.error());
  return json_or_error(ocr::scan_region_result(engine, *page, read->lang, read->area, read->uid));
}

}  // namespace ostrane::shell::commands
