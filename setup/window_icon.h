#pragma once
// The setup window's icon: the maker's app icon, drawn at each size a window
// manager may ask for and given to GTK as the default for new windows.

#include <string_view>

namespace tallox::setup {

// The sizes the icon is drawn at, in pixels.
inline constexpr int kIconSizes[] = {16, 20, 24, 32, 40, 48, 64, 128, 256};

// Sets GTK's default window icon from the SVG text; false when the picture
// cannot be drawn, and then windows keep whatever icon the system gives them.
// Main thread, after GTK is initialised.
bool set_default_window_icon(std::string_view svg);

}  // namespace tallox::setup
