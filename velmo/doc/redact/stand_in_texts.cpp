#include "velmo/doc/redact/stand_in_texts.h"

#include <algorithm>

#include "velmo/pdf/redaction_check.h"

namespace velmo::doc::redact {

bool holds_marked_stand_in_text(QPDFObjectHandle dict, const std::vector<std::string>& marked) {
  if (!dict.isDictionary()) return false;
  for (const char* key : kStandInTexts) {
    QPDFObjectHandle value = dict.getKey(key);
    if (!value.isString()) continue;
    const std::string text = pdf::compact_text(value.getUTF8Value());
    // An empty mark is skipped because find would match it at position 0 of any text.
    if (std::any_of(marked.begin(), marked.end(),
                    [&](const std::string& m) { return !m.empty() && text.find(m) != std::string::npos; }))
      return true;
  }
  return false;
}

}  // namespace velmo::doc::redact
