// A page's content and every content stream reachable from its resources,
// walked owner by owner: the page, then each form XObject, tiling pattern
// and Type 3 font it draws with that has resources of its own. A child
// without resources of its own draws with its owner's, so its names count
// as the owner's.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4
#endif
#include <qpdf/QPDFObjectHandle.hh>

#include "velmo/pdf/content_names.h"

namespace velmo::pdf {

struct ResourceOwner {
  QPDFObjectHandle holder;     // the dictionary that holds /Resources
  QPDFObjectHandle resources;  // a dictionary, or null
  ContentUse use;              // what the owner's content names
};

// Adds what the content of a page (its streams), a stream, or a Type 3 font
// (its glyph procedures) uses.
void add_owner_use(QPDFObjectHandle object, ContentUse& use);

// Calls `visit` for the page and for every child it uses with resources of
// its own, each once, owners before the children they use.
void visit_resource_owners(QPDFObjectHandle page, const std::function<void(ResourceOwner&)>& visit);

// Entries of the owners' resources that nothing draws and that show text
// (form XObjects, tiling patterns, Type 3 fonts, or what they draw with):
// text the page no longer shows but the file still holds.
std::uint64_t count_undrawn_text(QPDFObjectHandle page);

}  // namespace velmo::pdf
