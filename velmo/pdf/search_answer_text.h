// The JSON text of a search run's answer, written straight from its hits, as
// both programs' search commands send it: {"hits": [...], "next", "total"},
// each hit an object whose members `write_hit` writes.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "velmo/base/json/text_writer.h"

namespace velmo::pdf {

// A hit's rectangles, [[x, y, w, h], ...].
inline void write_rects(json::JsonTextWriter& out, const std::vector<std::array<float, 4>>& rects) {
  out.begin_array();
  for (const auto& rect : rects) {
    out.begin_array();
    for (float v : rect) out.real(v);
    out.end_array();
  }
  out.end_array();
}

// A hit's context: "before", "text" and "after".
template <class Hit>
void write_context(json::JsonTextWriter& out, const Hit& hit) {
  out.key("before");
  out.text(hit.before);
  out.key("text");
  out.text(hit.text);
  out.key("after");
  out.text(hit.after);
}

template <class Run, class WriteHit>
std::string search_answer_text(const Run& run, WriteHit&& write_hit) {
  json::JsonTextWriter out;
  out.begin_object();
  out.key("hits");
  out.begin_array();
  for (const auto& hit : run.hits) {
    out.begin_object();
    write_hit(hit, out);
    out.end_object();
  }
  out.end_array();
  out.key("next");
  out.number(run.next);
  out.key("total");
  out.number(run.total);
  out.end_object();
  return out.take();
}

}  // namespace velmo::pdf
