// What the text recognition benchmarks of both programs share: scanned A4
// door-schedule sheets drawn at 300 dpi, the `tesseract` command run on the
// same picture as the reference, and CPU and wall clocks.
#pragma once

#include <fcntl.h>
#include <png.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "velmo/ocr/ocr_word.h"
#include "velmo/pdf/pdf_from_objects.h"
#include "velmo/pdf/pdfium/pdfium_handles.h"

extern char** environ;

namespace velmo::bench {

namespace fs = std::filesystem;
inline const fs::path kTessdata = "/usr/share/tesseract-ocr/5/tessdata";

// A door schedule sheet: a title and 60 lines of 10 pt text.
inline std::string sheet_content(int sheet) {
  std::string content = fmt::format("BT /F1 16 Tf 56 780 Td (DOOR SCHEDULE S-{:03}) Tj ET BT /F1 10 Tf 56 740 Td 11.5 TL", sheet);
  for (int line = 0; line < 60; ++line)
    content += fmt::format(" (Door D{:02}-{:02}: timber frame 900 x 2100, fire rating EI30, hardware set H{}, closer.) '",
                           sheet, line, line % 7);
  return content + " ET";
}

inline std::string sheets_pdf(int count) {
  std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>", "",
                                   "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  for (int i = 0; i < count; ++i) {
    kids += fmt::format("{} 0 R ", 4 + 2 * i);
    objects.push_back(fmt::format(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.276 841.89] /Resources << /Font << /F1 3 0 R >> >> /Contents {} 0 R >>",
        5 + 2 * i));
    const std::string content = sheet_content(i);
    objects.push_back(fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content));
  }
  objects[1] = fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, count);
  return pdf::testing::pdf_from_objects(objects);
}

// Page `index` of `document` as a 300 dpi A4 BGRA picture, as a scanner hands it over.
inline std::expected<ocr::BgraPicture, std::string> scanned_sheet(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document,
                                                                  int index) {
  auto page = pdfium::load_page(pdf, document, index);
  if (!page) return std::unexpected(page.error());
  const int w = 2480, h = 3508;
  auto bitmap = pdfium::create_bitmap(pdf, w, h, FPDFBitmap_BGRx);
  if (!bitmap) return std::unexpected(bitmap.error());
  pdf->FPDFBitmap_FillRect(bitmap->get(), 0, 0, w, h, 0xFFFFFFFF);
  pdf->FPDF_RenderPageBitmap(bitmap->get(), page->get(), 0, 0, w, h, 0, 0);
  const auto* p = static_cast<const std::uint8_t*>(pdf->FPDFBitmap_GetBuffer(bitmap->get()));
  const int stride = pdf->FPDFBitmap_GetStride(bitmap->get());
  ocr::BgraPicture sheet{std::vector<std::uint8_t>(std::size_t(w) * h * 4), std::uint32_t(w), std::uint32_t(h)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w * 4; ++x) sheet.pixels[std::size_t(y) * w * 4 + x] = x % 4 == 3 ? 255 : p[std::size_t(y) * stride + x];
  return sheet;
}

// The sheet as an 8-bit grey PNG marked 300 dpi, for the command.
inline void write_grey_png(const ocr::BgraPicture& sheet, const fs::path& file) {
  std::FILE* out = std::fopen(file.c_str(), "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, out);
  png_set_IHDR(png, info, sheet.width, sheet.height, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_pHYs(png, info, 11811, 11811, PNG_RESOLUTION_METER);
  png_write_info(png, info);
  std::vector<std::uint8_t> row(sheet.width);
  for (std::uint32_t y = 0; y < sheet.height; ++y) {
    for (std::uint32_t x = 0; x < sheet.width; ++x) {
      const std::uint8_t* p = &sheet.pixels[(std::size_t(y) * sheet.width + x) * 4];
      row[x] = static_cast<std::uint8_t>((299u * p[2] + 587u * p[1] + 114u * p[0]) / 1000u);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(out);
}

inline double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// CPU seconds of this process's threads, or of its waited-for children.
inline double cpu_seconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

inline double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

inline double wall_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs the `tesseract` command on a PNG as a user would, with one OpenMP
// thread; false when it could not be started or failed.
class TesseractCommand {
 public:
  explicit TesseractCommand(const fs::path& png) {
    env_text_ = {"OMP_THREAD_LIMIT=1"};
    for (char** e = environ; *e; ++e)
      if (std::string_view(*e).rfind("OMP_THREAD_LIMIT=", 0) != 0) env_text_.push_back(*e);
    for (auto& e : env_text_) env_.push_back(e.data());
    env_.push_back(nullptr);
    args_text_ = {"tesseract", png.string(), "stdout", "-l", "eng", "--psm", "3", "--tessdata-dir", kTessdata.string()};
    for (auto& a : args_text_) args_.push_back(a.data());
    args_.push_back(nullptr);
  }

  bool run() {
    const pid_t pid = start();
    return pid > 0 && succeeded(pid);
  }

  // The command started and left running, for several at once; 0 when it
  // could not be started.
  pid_t start() {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const bool started = posix_spawnp(&pid, "tesseract", &actions, nullptr, args_.data(), env_.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    return started ? pid : 0;
  }

  // Waits for a started command; whether it read its picture.
  static bool succeeded(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  std::vector<std::string> env_text_, args_text_;
  std::vector<char*> env_, args_;
};

}  // namespace velmo::bench
