// Owning pointers for GLib/GObject references, for members and containers
// where g_autoptr does not fit.
#pragma once

#include <glib-object.h>

#include <memory>
#include <string>

namespace platform::detail {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};

template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes over a reference the caller already owns.
template <class T>
GObjectPtr<T> adopt(T* object) {
  return GObjectPtr<T>(object);
}

// Adds a reference of its own.
template <class T>
GObjectPtr<T> share(T* object) {
  if (object) g_object_ref(object);
  return GObjectPtr<T>(object);
}

struct GFreeDeleter {
  void operator()(gpointer p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<char, GFreeDeleter>;

// A byte buffer that takes the text over instead of copying it: replies run
// to megabytes. The caller owns the returned reference.
template <class Buffer>
GBytes* bytes_taking(Buffer buffer) {
  auto* held = new Buffer(std::move(buffer));
  return g_bytes_new_with_free_func(held->data(), held->size(),
                                    [](gpointer buffer) { delete static_cast<Buffer*>(buffer); }, held);
}

}  // namespace platform::detail
