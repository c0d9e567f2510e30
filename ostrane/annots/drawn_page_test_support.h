// Test support: a saved page as poppler or MuPDF draws it, at 1 pixel per
// point, to check where annotations are drawn by another program.
#pragma once

#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "ostrane/pdf/engine/engine_test_support.h"

namespace ostrane::annots::testing {

using namespace ostrane::pdf::testing;

// A page as another program draws it, at 1 pixel per point.
struct Drawn {
  int w = 0, h = 0;
  std::vector<std::uint8_t> rgb;
  std::array<int, 3> at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

inline Drawn read_ppm(const fs::path& file) {
  const std::string ppm = read_file(file);
  std::istringstream header(ppm);
  std::string magic;
  int max = 0;
  Drawn drawn;
  header >> magic >> drawn.w >> drawn.h >> max;
  const auto start = static_cast<std::size_t>(header.tellg()) + 1;
  drawn.rgb.assign(ppm.begin() + static_cast<std::ptrdiff_t>(start), ppm.end());
  EXPECT_EQ(magic, "P6");
  EXPECT_EQ(drawn.rgb.size(), static_cast<std::size_t>(drawn.w) * drawn.h * 3);
  return drawn;
}

enum class Tool { poppler, mupdf };

inline Drawn draw_with(Tool tool, const fs::path& pdf, int page) {
  const fs::path out = files_dir() / fmt::format("drawn-{}-{}", tool == Tool::poppler ? "poppler" : "mupdf", page);
  const std::string command =
      tool == Tool::poppler
          ? fmt::format("pdftoppm -cropbox -r 72 -f {0} -l {0} -singlefile '{1}' '{2}'", page, pdf.string(), out.string())
          : fmt::format("mutool draw -q -r 72 -o '{2}.ppm' '{1}' {0}", page, pdf.string(), out.string());
  auto [status, output] = run_command(command);
  EXPECT_EQ(status, 0) << command << output;
  return read_ppm(out.string() + ".ppm");
}

}  // namespace ostrane::annots::testing
