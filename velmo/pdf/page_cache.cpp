/*
 * Hands out a loaded page and holds on to it, so that asking again for the same index, uid and
 * revision returns the same handle without loading.
 */
#include "velmo/pdf/page_cache.h"

#include <limits>

namespace velmo::pdf {

std::expected<FPDF_PAGE, std::string> PageCache::get(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document,
                                                     std::uint64_t index, const PageEntry& entry) {
  if (kept_ && kept_->index == index && kept_->uid == entry.uid && kept_->rev == entry.rev) return kept_->page.get();
  // The old page is closed before the new one loads, so a failed load leaves the cache empty.
  kept_.reset();
  if (index > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
    return std::unexpected(std::string("PageIndexOutOfBounds"));
  auto loaded = pdfium::load_page(pdf, document, static_cast<int>(index));
  if (!loaded) return std::unexpected(loaded.error());
  kept_.emplace(Kept{index, entry.uid, entry.rev, std::move(*loaded)});
  return kept_->page.get();
}

}  // namespace velmo::pdf
