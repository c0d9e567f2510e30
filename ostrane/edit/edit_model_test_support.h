// Test support for the edit model: edits sent through the engine served on
// the test's own thread, and small files to insert.
#pragma once

#include <sodium.h>
#include <zlib.h>

#include <cstring>

#include <string>
#include <vector>

#include "ostrane/edit/edit_request.h"
#include "ostrane/pdf/engine/engine_test_support.h"
#include "velmo/base/json/parse.h"
#include "velmo/pdf/picture_codec.h"

namespace ostrane::edit::testing {

using namespace ostrane::pdf::testing;

inline pdf::EngineResult<pdf::DocState> send_edit(LocalEngine& local, pdf::DocId doc, std::string_view json) {
  auto value = velmo::json::parse_strict(json);
  EXPECT_TRUE(value) << json;
  auto edit = read_edit(*value);
  EXPECT_TRUE(edit) << json << ": " << (edit ? "" : edit.error());
  return local.call<pdf::DocState>(
      [&](pdf::Reply<pdf::DocState> r) { return pdf::request::Edit{doc, std::move(*edit), std::move(r)}; });
}

inline pdf::DocState edit_ok(LocalEngine& local, pdf::DocId doc, std::string_view json) {
  auto state = send_edit(local, doc, json);
  EXPECT_TRUE(state) << json << ": " << (state ? "" : state.error());
  return state ? *state : pdf::DocState{};
}

inline std::vector<pdf::PageUid> uids_of(const pdf::DocState& state) {
  std::vector<pdf::PageUid> out;
  for (const auto& page : state.pages) out.push_back(page.uid);
  return out;
}

// Bytes as standard Base64 text, as the page sends pictures.
inline std::string base64_of(const std::string& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(std::strlen(out.c_str()));
  return out;
}

// A PNG of one colour.
inline std::string png_file(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4, 200);
  auto png = velmo::pdf::encode_picture(pixels, width, height, "png");
  EXPECT_TRUE(png);
  return std::string(png->begin(), png->end());
}

// The start of a PNG that claims `width` × `height` pixels and holds none.
inline std::string png_claiming(std::uint32_t width, std::uint32_t height) {
  auto be32 = [](std::uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  };
  auto chunk = [&](const std::string& type_and_data) {
    const auto crc = crc32(0, reinterpret_cast<const Bytef*>(type_and_data.data()), type_and_data.size());
    return be32(static_cast<std::uint32_t>(type_and_data.size() - 4)) + type_and_data +
           be32(static_cast<std::uint32_t>(crc));
  };
  const std::string ihdr = "IHDR" + be32(width) + be32(height) + std::string("\x08\x06\x00\x00\x00", 5);
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk(ihdr) + chunk("IDAT" + std::string(8, '\0')) + chunk("IEND");
}

}  // namespace ostrane::edit::testing
