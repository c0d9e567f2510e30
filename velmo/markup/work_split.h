// Per-markup work that does not depend on the other markups (drawing shapes,
// measuring, writing JSON), split into parts that threads do at once.
#pragma once

#include <cstddef>
#include <functional>

namespace velmo::markup {

// Markups a part holds at least: starting a thread for fewer costs more than
// it saves, so a selection of a few hundred stays on the calling thread.
inline constexpr std::size_t kMinPartMarkups = 256;

// The number of parts `items` markups are split into: at most `most_threads`
// (0: one per core), at most one per kMinPartMarkups markups, at least one.
// A count given is kept even on a machine with fewer cores.
std::size_t part_count(std::size_t items, std::size_t most_threads);

// Calls work(part, first, end) once for each of part_count(items, most_threads)
// parts, in order of position: together they cover [0, items) once. Each part
// but the last runs on its own thread, the last on the calling one; returns
// when all are done. `work` must not throw.
void for_each_part(std::size_t items, std::size_t most_threads,
                   const std::function<void(std::size_t part, std::size_t first, std::size_t end)>& work);

}  // namespace velmo::markup
