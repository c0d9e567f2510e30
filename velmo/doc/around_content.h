// Content put around a page's own content at object level: new streams
// before and after the page's /Contents, whose streams keep their bytes. The
// page's own content runs inside q/Q of its own, balanced for content that
// leaves states open or pops more than it pushed, so what comes before and
// after draws in the page's initial graphics state. The resources the new
// content names join the page's under names that none of its own resources
// has, so nothing the page already uses is replaced.
#pragma once

#include <string>

#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

namespace velmo::doc {

// How the page's content uses the graphics state stack: the most it pops
// beyond what it pushed, and how many states are open at its end beyond
// that low point. Content that cannot be read counts as balanced.
struct StateDepth {
  int excess_pops = 0;
  int open_at_end = 0;
};
StateDepth content_state_depth(QPDFPageObjectHelper page);

// The content of `source` (a page or form of the same document) with every
// resource name it uses renamed as its resource is added to `resources`
// (the page's own resources dictionary) under a name not taken there.
std::string content_moved_into(QPDFPageObjectHelper source, QPDFObjectHandle resources);

// Draws `under`'s content below the page's and `over`'s above it; either may
// have no content. Their resources join the page's.
void put_around(QPDFPageObjectHelper page, QPDFPageObjectHelper under, QPDFPageObjectHelper over);

}  // namespace velmo::doc
