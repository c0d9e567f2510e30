/*
 * Reads the hidden-information choices into a `Sanitize` record, in whichever form the caller
 * passes on. The field reads return plain values, so `finish` is what turns a missing flag into an
 * error.
 */
#include "ostrane/edit/edit_payloads.h"

#include "velmo/base/json/tagged.h"

namespace ostrane::edit {

ReadResult<velmo::edit::Sanitize> read_sanitize_options(const JsonValue& value, velmo::json::RecordForm form) {
  auto r = velmo::edit::record_reader(value, "struct Sanitize", form);
  velmo::edit::Sanitize opts;
  // An array of values has no names, so keep these reads in order.
  opts.metadata = r.required<bool>("metadata");
  opts.comments = r.required<bool>("comments");
  opts.attachments = r.required<bool>("attachments");
  opts.scripts = r.required<bool>("scripts");
  opts.bookmarks = r.required<bool>("bookmarks");
  opts.forms = r.required<bool>("forms");
  opts.outside_crop = r.required<bool>("outsideCrop");
  opts.invisible_text = r.required<bool>("invisibleText");
  return r.finish(std::move(opts));
}

}  // namespace ostrane::edit
