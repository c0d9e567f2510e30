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
#include "velmo/shell/system_commands.h"

namespace velmo::shell::commands {
namespace {

using pdf::DocId;

ocr::Recogniser& recogniser_of(CommandEnv& env) {
  return app_of(env).ocr.get([&env] { return make_ocr_recogniser(env.env); });
}

pdf::EngineResult<ocr::OcrPagePicture> page_picture_for_ocr(CommandEnv& env, DocId doc, std::uint32_t uid,
                                                            std::uint32_t max_side) {
  return app_of(env).engine->with_doc<ocr::OcrPagePicture>(
      doc, [uid, max_side](pdf::EngineDoc& d) { return ocr::probe_text_layer(d, uid, max_side); });
}

}  // namespace

platform::Reply ocr_page(CommandEnv& env, const json::JsonValue& args) {
  Args in(args, "ocr_page");
  auto doc = in.get<DocId>("doc");
  auto uid = in.get<std::uint32_t>("uid");
  auto lang = in.get_optional<std::string>("lang");
  auto skip_if_text = in.get<bool>("skipIfText");
  if (!in) return in.error();

  ocr::Recogniser& engine = recogniser_of(env);
  auto page = page_picture_for_ocr(env, *doc, *uid, ocr::ocr_render_limit(engine));
  if (!page) return platform::Reply::error(page.error());
  auto words = ocr::recognise_page(engine, *page, *lang, *skip_if_text);
  if (!words) return platform::Reply::error(words.error());
  if (!*words) return null_reply();
  return json_reply(ocr::ocr_words_json(**words));
}

platform::Reply scan_region(CommandEnv& env, const json::JsonValue& args) {
  Args in(args, "scan_region");
  auto doc = in.get<DocId>("doc");
  auto uid = in.get<std::uint32_t>("uid");
  auto area = in.get<std::array<float, 4>>("area");
  auto lang = in.get_optional<std::string>("lang");
  if (!in) return in.error();
  if (!ocr::scan_box_big_enough(*area)) return platform::Reply::error(ocr::kBoxTooSmall);

  ocr::Recogniser& engine = recogniser_of(env);
  auto page = page_picture_for_ocr(env, *doc, *uid, ocr::ocr_render_limit(engine));
  if (!page) return platform::Reply::error(page.error());
  auto scan = ocr::scan_region_task(engine, *page, *lang, *area, *uid);
  if (!scan) return platform::Reply::error(scan.error());
  return json_reply(ocr::scan_text_json(*scan));
}

}  // namespace velmo::shell::commands
