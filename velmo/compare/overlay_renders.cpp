#include "velmo/compare/overlay_renders.h"

#include <algorithm>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include "velmo/compare/overlay_diff.h"
#include "velmo/pdf/region.h"

namespace velmo::compare {
namespace {

constexpr const char* kOutOfMemory = "not enough memory to render";

PixelRows rows_of(const pdf::BgrxPixels& pixels) { return {pixels.data, pixels.stride, PixelOrder::Bgrx}; }

// What the helper thread readies while the engine draws page B.
struct EarlyWork {
  std::optional<OverlaySide> side_a;
  pdf::Bytes reply;
  bool out_of_memory = false;
};

void ready_side_a(const pdf::BgrxPixels& a, EarlyWork& work) {
  try {
    work.side_a = prepare_overlay_side(rows_of(a), a.width, a.height);
    work.reply = pdf::make_image_buffer(a.width, a.height);
  } catch (const std::bad_alloc&) {
    work.out_of_memory = true;
  }
}

}  // namespace

std::expected<pdf::Bytes, std::string> overlay_of_renders(const pdf::SideRender& render_a,
                                                          const pdf::SideRender& render_b) {
  auto a = render_a();
  if (!a) return std::unexpected(a.error());
  EarlyWork early;
  std::optional<std::expected<pdf::BgrxPixels, std::string>> drawn_b;
  bool helped = false;
  try {
    std::jthread helper([&] { ready_side_a(*a, early); });
    helped = true;
    drawn_b = render_b();
  } catch (const std::system_error&) {
    if (helped) throw;
  }
  if (!helped) {  // no thread to be had: the same work, one after the other
    ready_side_a(*a, early);
    drawn_b = render_b();
  }
  auto& b = *drawn_b;
  if (!b) return std::unexpected(b.error());
  if (early.out_of_memory) return std::unexpected(std::string(kOutOfMemory));
  try {
    // Both renders clamp the window alike, so their sizes agree; should they
    // not, the comparison covers the part both have.
    const std::uint32_t w = std::min(a->width, b->width), h = std::min(a->height, b->height);
    if (w != a->width || h != a->height) {
      early.side_a = prepare_overlay_side(rows_of(*a), w, h);
      early.reply = pdf::make_image_buffer(w, h);
    }
    const OverlaySide side_b = prepare_overlay_side(rows_of(*b), w, h);
    compose_overlay(*early.side_a, side_b, early.reply.data() + pdf::kImageHeaderSize);
    return std::move(early.reply);
  } catch (const std::bad_alloc&) {
    return std::unexpected(std::string(kOutOfMemory));
  }
}

}  // namespace velmo::compare
