// Text recognition: the words of a whole page, and the lettering inside a box.
// Both draw the page on the engine thread and read it on this task's thread,
// so the engine serves other requests meanwhile.
#include "velmo/ocr/ocr_json.h"
#include "velmo/ocr/page_ocr.h"
#include "velmo/ocr/page_probe.h"
#include "velmo/ocr/scan_region.h"
#include "velmo/ocr/tesseract_recogniser.h"
#include "velmo/pdf/engine_doc.h"
#include "velmo/shell/command_args.h"
#include "velmo/shell/commands.h"
#include "velmo/shell/ocr_call.h"
#include "velmo/shell/system_commands.h"

namespace velmo::shell::commands {
namespace {

using pdf::DocId;

// The recogniser lives in the app state, and the caller only borrows the reference. The factory
// captures env by reference, so it must not be kept beyond this call.
ocr::Recogniser& recogniser_of(CommandEnv& env) {
  return app_of(env).ocr.get([&env] { return make_ocr_recogniser(env.env); });
}

// Shared by both commands. The job copies uid and max_side, so it refers to nothing on this stack
// frame while it runs against the document.
pdf::EngineResult<ocr::OcrPagePicture> page_picture_for_ocr(CommandEnv& env, DocId doc, std::uint32_t uid,
                                                            std::uint32_t max_side) {
  return app_of(env).engine->with_doc<ocr::OcrPagePicture>(
      doc, [uid, max_side](pdf::EngineDoc& d) { return ocr::probe_text_layer(d, uid, max_side); });
}

}  // namespace

platform::Reply ocr_page(CommandEnv& env, const json::JsonValue& args) {
  auto call = read_ocr_page_call(args, "ocr_page");
  if (!call) return std::move(call.error());

  ocr::Recogniser& engine = recogniser_of(env);
  // The drawing size limit comes from the recogniser, so the recogniser has to be obtained before
  // the page is drawn.
  auto page = page_picture_for_ocr(env, call->doc, call->uid, ocr::ocr_render_limit(engine));
  if (!page) return platform::Reply::error(page.error());
  auto words = ocr::recognise_page(engine, *page, call->lang, call->skip_if_text);
  if (!words) return platform::Reply::error(words.error());
  // Success has two forms: an empty inner value is answered with null, and words are sent as JSON.
  // Failure has already left as an error above.
  if (!*words) return null_reply();
  return json_reply(ocr::ocr_words_json(**words));
}

platform::Reply scan_region(CommandEnv& env, const json::JsonValue& args) {
  auto call = read_scan_region_call(args, "scan_region");
  if (!call) return std::move(call.error());

  ocr::Recogniser& engine = recogniser_of(env);
  auto page = page_picture_for_ocr(env, call->doc, call->uid, ocr::ocr_render_limit(engine));
  if (!page) return platform::Reply::error(page.error());
  // Unlike ocr_page, this has no null outcome: it ends in an error or in the scan's JSON.
  auto scan = ocr::scan_region_task(engine, *page, call->lang, call->area, call->uid);
  if (!scan) return platform::Reply::error(scan.error());
  return json_reply(ocr::scan_text_json(*scan));
}

}  // namespace velmo::shell::commands
