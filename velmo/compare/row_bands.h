// Splitting a picture's rows into bands that threads work on at once.
#pragma once

#include <cstdint>
#include <functional>

namespace velmo::compare {

// Rows a band holds at least: thinner bands cost more to start than they save.
inline constexpr std::uint32_t kMinBandRows = 32;

// The number of bands `rows` rows are split into: one per core, at most one
// per kMinBandRows rows, at least one.
std::uint32_t band_count(std::uint32_t rows);

// Calls work(first, end) once for each band of rows [0, rows), the bands
// together covering every row once, each on its own thread (the last on the
// calling one); returns when all are done. `work` must not throw.
void for_row_bands(std::uint32_t rows, const std::function<void(std::uint32_t first, std::uint32_t end)>& work);

}  // namespace velmo::compare
