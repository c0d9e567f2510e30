// The texts that stand for content in other readers' extraction: the
// alternate, actual and expanded texts of structure elements and of
// marked-content property lists.
#pragma once

#include <string>
#include <vector>

#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4
#endif
#include <qpdf/QPDFObjectHandle.hh>

namespace velmo::doc::redact {

inline constexpr const char* kStandInTexts[] = {"/Alt", "/ActualText", "/E"};

// Whether one of the dictionary's stand-in texts, compacted, holds one of
// the `marked` texts (compact, without white space).
bool holds_marked_stand_in_text(QPDFObjectHandle dict, const std::vector<std::string>& marked);

}  // namespace velmo::doc::redact
