/*
 * Turns the arguments of the two recognition commands into plain structs, or into the error reply
 * to send back. Each reader takes all its arguments, then checks them once before using any.
 */
#include "velmo/shell/ocr_call.h"

#include <array>
#include <string>

#include "velmo/shell/command_args.h"

namespace velmo::shell {

std::expected<OcrPageCall, platform::Reply> read_ocr_page_call(const json::JsonValue& args, std::string_view command) {
  Args in(args, command);
  auto doc = in.get<std::uint32_t>("doc");
  auto uid = in.get<std::uint32_t>("uid");
  auto lang = in.get_optional<std::string>("lang");
  auto skip_if_text = in.get<bool>("skipIfText");
  if (!in) return std::unexpected(in.error());
  // Filled by position: doc and uid share a type, so swapping them would still compile.
  return OcrPageCall{*doc, *uid, std::move(*lang), *skip_if_text};
}

std::expected<ScanRegionCall, platform::Reply> read_scan_region_call(const json::JsonValue& args,
                                                                     std::string_view command) {
  Args in(args, command);
  auto doc = in.get<std::uint32_t>("doc");
  auto uid = in.get<std::uint32_t>("uid");
  auto area = in.get<std::array<float, 4>>("area");
  auto lang = in.get_optional<std::string>("lang");
  if (!in) return std::unexpected(in.error());
  // Has to follow the check above, since area holds no value when it failed to read.
  if (!ocr::scan_box_big_enough(*area)) return std::unexpected(platform::Reply::error(ocr::kBoxTooSmall));
  return ScanRegionCall{*doc, *uid, *area, std::move(*lang)};
}

}  // namespace velmo::shell
