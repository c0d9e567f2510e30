/*
 * Turns JSON values into typed edit records, with one overload for each record type. The json::Tag
 * argument goes unused in the bodies and serves to pick the overload, since C++ cannot choose one
 * by return type. Each reader opens a record reader, fills a default-built record member by member
 * and hands it to finish, which gives back the record or an error text. No read is checked on its
 * own, so finish has to come last and its result has to be the one returned.
 */
#include "velmo/edit_records/marks_records.h"

namespace velmo::edit {

ReadResult<Slots> read_json(json::Tag<Slots>, const JsonValue& value, json::RecordForm form) {
  auto r = record_reader(value, "struct Slots", form);
  Slots slots;
  slots.left = r.required<std::string>("left");
  slots.center = r.required<std::string>("center");
  slots.right = r.required<std::string>("right");
  return r.finish(std::move(slots));
}

ReadResult<WatermarkImage> read_json(json::Tag<WatermarkImage>, const JsonValue& value, json::RecordForm form) {
  auto r = record_reader(value, "struct WatermarkImage", form);
  WatermarkImage image;
  image.png = r.required<std::string>("png");
  image.scale = r.required<float>("scale");
  return r.finish(std::move(image));
}

// Six members must be present, text and color included even when the mark is a picture. The four
// after them fall back to no value or to false.
ReadResult<Watermark> read_json(json::Tag<Watermark>, const JsonValue& value, json::RecordForm form) {
  auto r = record_reader(value, "struct Watermark", form);
  Watermark mark;
  mark.text = r.required<std::string>("text");
  mark.size = r.required<float>("size");
  mark.color = r.required<Colour>("color");
  mark.opacity = r.required<float>("opacity");
  mark.rotation = r.required<float>("rotation");
  mark.behind = r.required<bool>("behind");
  // The last four may be left off an array as well as out of an object.
  mark.font = r.defaulted<std::optional<std::string>>("font", std::nullopt);
  mark.position = r.defaulted<std::optional<std::string>>("position", std::nullopt);
  mark.tile = r.defaulted<bool>("tile", false);
  mark.image = r.defaulted<std::optional<WatermarkImage>>("image", std::nullopt);
  return r.finish(std::move(mark));
}

// A header, footer, watermark or background that is left out stays an empty optional. The nine
// members after them are required even when nothing uses them: a record that only sets a
// background still has to carry batesPrefix and date.
ReadResult<Marks> read_json(json::Tag<Marks>, const JsonValue& value, json::RecordForm form) {
  auto r = record_reader(value, "struct Marks", form);
  Marks marks;
  marks.header = r.optional<Slots>("header");
  marks.footer = r.optional<Slots>("footer");
  marks.watermark = r.optional<Watermark>("watermark");
  marks.background = r.optional<Colour>("background");
  marks.size = r.required<float>("size");
  marks.color = r.required<Colour>("color");
  marks.margin = r.required<float>("margin");
  marks.uids = r.required<std::vector<PageUid>>("uids");
  marks.start = r.required<std::uint32_t>("start");
  marks.bates_prefix = r.required<std::string>("batesPrefix");
  marks.bates_start = r.required<std::uint32_t>("batesStart");
  marks.bates_digits = r.required<std::uint64_t>("batesDigits");
  marks.date = r.required<std::string>("date");
  return r.finish(std::move(marks));
}

ReadResult<DocInfo> read_json(json::Tag<DocInfo>, const JsonValue& value, json::RecordForm form) {
  auto r = record_reader(value, "struct DocInfo", form);
  DocInfo info;
  info.title = r.required<std::string>("title");
  info.author = r.required<std::string>("author");
  info.subject = r.required<std::string>("subject");
  info.keywords = r.required<std::string>("keywords");
  return r.finish(std::move(info));
}

// Takes no form argument, unlike the other readers here, so record_reader falls back to
// RecordForm::object. A flag left out reads as false: {"scripts": true} turns on scripts and
// leaves the other eight off.
ReadResult<Sanitize> read_json(json::Tag<Sanitize>, const JsonValue& value) {
  auto r = record_reader(value, "struct Sanitize");
  Sanitize opts;
  opts.metadata = r.defaulted<bool>("metadata", false);
  opts.comments = r.defaulted<bool>("comments", false);
  opts.attachments = r.defaulted<bool>("attachments", false);
  opts.scripts = r.defaulted<bool>("scripts", false);
  opts.bookmarks = r.defaulted<bool>("bookmarks", false);
  opts.forms = r.defaulted<bool>("forms", false);
  opts.outside_crop = r.defaulted<bool>("outsideCrop", false);
  opts.invisible_text = r.defaulted<bool>("invisibleText", false);
  opts.review = r.defaulted<bool>("review", false);
  return r.finish(std::move(opts));
}

ReadResult<Shrink> read_json(json::Tag<Shrink>, const JsonValue& value, json::RecordForm form) {
  auto r = record_reader(value, "struct Shrink", form);
  Shrink shrink;
  shrink.dpi = r.required<float>("dpi");
  // The type holds 0 to 255, so 150 fits it; no upper limit of 100 is applied here.
  shrink.quality = r.required<std::uint8_t>("quality");
  return r.finish(std::move(shrink));
}

ReadResult<Optimize> read_json(json::Tag<Optimize>, const JsonValue& value, json::RecordForm form) {
  auto r = record_reader(value, "struct Optimize", form);
  Optimize optimize;
  optimize.linearize = r.required<bool>("linearize");
  return r.finish(std::move(optimize));
}

}  // namespace velmo::edit
