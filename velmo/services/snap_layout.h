#pragma once
// Where the invisible window that carries a desktop's snap layouts sits over the
// page's own maximise button. Linux desktops have no snap layouts, so the app
// places no such window (`snap_max_button` answers null and "snap-max" is never
// sent); the rounding from page pixels to device pixels is kept for when one does.

#include <array>
#include <cstdint>
#include <optional>

namespace velmo::shell {

struct SinkRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool operator==(const SinkRect&) const = default;
};

// The device-pixel rectangle for the button's [left, top, width, height] in
// page pixels at `scale` device pixels per page pixel: each edge scaled and
// rounded half away from zero, saturated to 32 bits (not-a-number gives 0).
// Nothing — the sink is hidden — when there is no rectangle or its width or
// height is not above 0.
std::optional<SinkRect> snap_sink_rect(const std::optional<std::array<double, 4>>& rect, double scale);

}  // namespace velmo::shell
