// By default the allocator raises its bar for buffers with mappings of their
// own to the largest buffer freed so far, after which freed pictures stay in
// its heaps; and each busy thread gets a heap (arena) of its own that keeps
// what was freed in it. A fixed bar and a few arenas keep neither.
#include <malloc.h>

#include "platform/shell.h"

namespace platform {

namespace {

constexpr int kOwnMappingBytes = 1 << 20;
// The command workers mostly wait; a few arenas serve them without contention
// worth the memory each further arena keeps.
constexpr int kArenas = 4;

}  // namespace

void give_back_large_buffers() {
  mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes);
  mallopt(M_ARENA_MAX, kArenas);
}

}  // namespace platform
