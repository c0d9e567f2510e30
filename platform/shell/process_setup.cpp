// What the process settles before its threads and GTK start.
#include <malloc.h>

#include <cstdlib>
#include <filesystem>

#include "platform/shell.h"

namespace platform {

namespace {

constexpr int kOwnMappingBytes = 1 << 20;
// The command workers mostly wait; a few arenas serve them without contention
// worth the memory each further arena keeps.
constexpr int kArenas = 4;

// By default the allocator raises its bar for buffers with mappings of their
// own to the largest buffer freed so far, after which freed pictures stay in
// its heaps; and each busy thread gets a heap (arena) of its own that keeps
// what was freed in it. A fixed bar and a few arenas keep neither.
void give_back_large_buffers() {
  mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes);
  mallopt(M_ARENA_MAX, kArenas);
}

}  // namespace

bool gpu_present() {
  static const bool present = [] {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error))
      if (entry.path().filename().string().starts_with("renderD")) return true;
    return false;
  }();
  return present;
}

void prepare_process() {
  give_back_large_buffers();
  // GTK opens GL at display start to pick its visuals; with no GPU that is
  // Mesa's software renderer, loaded and started before the window can ask
  // for its web process, for widgets that never draw with GL.
  if (!gpu_present()) setenv("GDK_GL", "disable", 0);
  // With no GPU the view draws on the processor and never composites (its
  // hardware acceleration is off), so the DMA-BUF renderer's buffers are of
  // no use; setting it up cost the web process about 60 ms before it could
  // start loading the page.
  if (!gpu_present()) setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
}

}  // namespace platform
