// Test support for the file tools: jobs run on the test engine's thread,
// real picture files, protected PDFs made with libqpdf, and the output of
// poppler's and qpdf's command-line tools.
#pragma once

#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4
#endif
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "velmo/pdf/command_output.h"
#include "velmo/pdf/engine_test_support.h"
#include "velmo/pdf/picture_codec.h"

namespace velmo::files::testing {

using namespace velmo::pdf::testing;

// Runs `job(library)` on the engine thread and waits for its value.
template <class T, class Job>
pdf::EngineResult<T> on_engine(Job job) {
  return engine().call<T>([&](pdf::ReplySender<T> reply) {
    return pdf::EngineRequest(pdf::request::WithEngine{
        [job = std::move(job), reply = std::move(reply)](const pdfium::Pdfium& library) mutable {
          pdf::send_reply(reply, job(library));
        }});
  });
}

// A picture file of one colour in the given format ("png", "jpg", "tif").
inline std::string picture_file(std::uint32_t width, std::uint32_t height, std::string_view format,
                                std::array<std::uint8_t, 4> rgba = {200, 30, 30, 255}) {
  std::vector<std::uint8_t> pixels(std::size_t{width} * height * 4);
  for (std::size_t i = 0; i < pixels.size(); i += 4) std::copy(rgba.begin(), rgba.end(), pixels.begin() + i);
  auto encoded = pdf::encode_picture(pixels, width, height, format);
  if (!encoded) throw std::runtime_error(encoded.error());
  return std::string(encoded->begin(), encoded->end());
}

inline std::string with_password(const std::string& plain, const std::string& password) {
  QPDF pdf;
  pdf.processMemoryFile("plain", plain.data(), plain.size());
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  writer.setR6EncryptionParameters(password.c_str(), "owner", true, true, true, true, true, true, qpdf_r3p_full, true);
  writer.write();
  auto buffer = writer.getBufferSharedPointer();
  return {reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize()};
}

inline std::size_t folder_count(const fs::path& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}


inline std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// "612 x 792" style sizes of every page, from pdfinfo.
inline std::vector<std::string> page_sizes(const fs::path& pdf_file) {
  std::vector<std::string> sizes;
  std::istringstream info(command_output("pdfinfo -f 1 -l 9999 " + quoted(pdf_file) + " 2>/dev/null"));
  for (std::string line; std::getline(info, line);) {
    const std::size_t at = line.find(" size: ");
    if (line.rfind("Page ", 0) != 0 || at == std::string::npos) continue;
    const std::size_t begin = line.find_first_not_of(" ", at + 7);
    sizes.push_back(line.substr(begin, line.find(" pts", begin) - begin));
  }
  return sizes;
}

inline std::string page_text(const fs::path& pdf_file, int page) {
  return command_output(fmt::format("pdftotext -layout -f {0} -l {0} {1} - 2>/dev/null", page, quoted(pdf_file)));
}

// One page per text, each A4 portrait, the text large at the page's middle.
inline std::string numbered_pages(int count, const std::string& extra = "/MediaBox [0 0 595 842]") {
  std::vector<PageSpec> pages;
  for (int i = 1; i <= count; ++i)
    pages.push_back(PageSpec{fmt::format("BT /F1 40 Tf 200 420 Td (Page{}) Tj ET", i), extra});
  return pdf_with_pages(pages);
}

}  // namespace velmo::files::testing
