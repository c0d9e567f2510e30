// The window icon drawn from the page's own picture, and a picture that
// cannot be drawn leaving the system's icon alone.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "setup/setup_config.h"
#include "setup/window_icon.h"
#include "velmo/ui/assets.h"

namespace tallox::setup {
namespace {

// Reads back GTK's process-wide default icons as widths in list order, checking on the way that
// each picture is square.
std::vector<int> default_icon_sizes() {
  std::vector<int> sizes;
  GList* list = gtk_window_get_default_icon_list();
  for (GList* item = list; item; item = item->next) {
    auto* picture = GDK_PIXBUF(item->data);
    EXPECT_EQ(gdk_pixbuf_get_width(picture), gdk_pixbuf_get_height(picture));
    sizes.push_back(gdk_pixbuf_get_width(picture));
  }
  // The caller owns the list cells but not the pictures, so no picture is unreferenced here.
  g_list_free(list);
  return sizes;
}

TEST(WindowIcon, TheMakersIconAtNineSizesAndNothingFromAPictureThatCannotBeDrawn) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  // Runs before the good picture: the default list outlives each call, so after a success it would
  // no longer be empty.
  for (const char* broken : {"", "<svg", "not a picture at all"}) {
    EXPECT_FALSE(set_default_window_icon(broken)) << broken;
    EXPECT_TRUE(default_icon_sizes().empty()) << broken;
  }
  const auto icon = velmo::ui::resolve_asset(setup_web_files(), "/brand/tallox-app-icon.svg", "");
  ASSERT_EQ(icon.content_type, "image/svg+xml");
  ASSERT_TRUE(set_default_window_icon(icon.bytes));
  // Comparing whole vectors checks the order too, which is that of kIconSizes.
  EXPECT_EQ(default_icon_sizes(), (std::vector<int>{16, 20, 24, 32, 40, 48, 64, 128, 256}));
}

}  // namespace
}  // namespace tallox::setup
