/*
 * Draws one SVG text at each size in kIconSizes through a GdkPixbuf loader and gathers the
 * pictures in a list for GTK. The default icon is set only once every size has been drawn, so a
 * failure part way leaves the previous default in place.
 */
#include "setup/window_icon.h"

#include <gtk/gtk.h>

#include <memory>

namespace tallox::setup {
namespace {

struct UnrefObject {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using ObjectPtr = std::unique_ptr<T, UnrefObject>;

struct FreeList {
  void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};

ObjectPtr<GdkPixbuf> draw_at(std::string_view svg, int size) {
  ObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("svg", nullptr));
  if (!loader) return nullptr;
  // Must come before the first write, as the loader settles its size while reading.
  gdk_pixbuf_loader_set_size(loader.get(), size, size);
  const auto* bytes = reinterpret_cast<const guchar*>(svg.data());
  const bool written = gdk_pixbuf_loader_write(loader.get(), bytes, svg.size(), nullptr);
  // Closed in every case, so the loader does not complain when it is freed.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
  if (!written || !closed) return nullptr;
  GdkPixbuf* picture = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!picture) return nullptr;
  // The loader owns its picture, so a reference of our own keeps it alive past the loader.
  return ObjectPtr<GdkPixbuf>(GDK_PIXBUF(g_object_ref(picture)));
}

}  // namespace

bool set_default_window_icon(std::string_view svg) {
  std::unique_ptr<GList, FreeList> pictures;
  for (int size : kIconSizes) {
    auto picture = draw_at(svg, size);
    if (!picture) return false;
    // Released first because appending to an empty list gives a new head; the list takes over the
    // picture's reference.
    pictures.reset(g_list_append(pictures.release(), picture.release()));
  }
  gtk_window_set_default_icon_list(pictures.get());
  return true;
}

}  // namespace tallox::setup
