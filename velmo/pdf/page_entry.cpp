/*
 * Turns a page entry into the JSON object sent to the front end.
 */
#include "velmo/pdf/page_entry.h"

#include "velmo/pdf/json_float.h"

namespace velmo::pdf {

nlohmann::ordered_json page_entry_json(const PageEntry& page) {
  nlohmann::ordered_json out;
  out["uid"] = page.uid;
  out["w"] = json_float(page.w);
  out["h"] = json_float(page.h);
  // A page without a label still has the key, with null.
  out["label"] = page.label ? nlohmann::ordered_json(*page.label) : nlohmann::ordered_json(nullptr);
  out["rev"] = page.rev;
  return out;
}

}  // namespace velmo::pdf
