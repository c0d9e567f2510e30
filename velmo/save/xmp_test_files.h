// Test files whose XMP packets are stored deflated, as most producers store
// them, and the checks that a written file still gives each packet back.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>
#include <optional>

#include <fmt/format.h>

// Only the smart pointers of the standard library cross our code.
#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4
#endif
#include <qpdf/Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/Pl_String.hh>
#include <qpdf/QPDF.hh>

#include "velmo/pdf/command_output.h"
#include "velmo/pdf/pdf_from_objects.h"

namespace velmo::pdf::testing {

// The title goes into the XML exactly as given, so it must hold no character that XML needs
// escaped, such as & or <.
inline std::string xmp_packet(std::string_view title) {
  return fmt::format(
      "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
      "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title><rdf:Alt><rdf:li "
      "xml:lang=\"x-default\">{}</rdf:li></rdf:Alt></dc:title></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket "
      "end=\"w\"?>",
      title);
}

// The data runs through a flate pipeline that writes into `out` by way of `sink`. Both refer to
// what is declared before them, so the order of the three declarations matters.
inline std::string deflated(std::string_view data) {
  std::string out;
  Pl_String sink("deflated", nullptr, out);
  Pl_Flate flate("deflate", &sink, Pl_Flate::a_deflate);
  flate.write(reinterpret_cast<const unsigned char*>(data.data()), data.size());
  // The compressor holds data back until it is finished; without this call the tail of the stream
  // would be missing from `out`.
  flate.finish();
  return out;
}

// `extra` is pasted into the stream dictionary as further keys. /Filter is named only when the
// bytes really are deflated, so dictionary and data agree in both cases.
inline std::string metadata_stream(std::string_view packet, bool deflate, std::string_view extra = "") {
  if (!deflate) return stream_object(fmt::format("/Type /Metadata /Subtype /XML {}", extra), packet);
  return stream_object(fmt::format("/Type /Metadata /Subtype /XML /Filter /FlateDecode {}", extra), deflated(packet));
}

// Where a file keeps its packets: the catalog's, and with `everywhere` also
// the page's and the font descriptor's of /F2.
struct XmpFile {
  // The base of every title: with `everywhere` the three packets read "Site survey", "Site survey
  // page" and "Site survey font".
  std::string title = "Site survey";
  bool deflate = true;
  bool everywhere = false;
};

// References such as "6 0 R" are written by hand and count positions in `objects` from 1: 1
// catalog, 2 page tree, 3 /F1, 4 page, 5 content, 6 catalog packet, then 7 page packet, 8 /F2, 9
// its descriptor, 10 its packet. An object inserted in the middle shifts the later ones, and their
// references must change with it.
inline std::string pdf_with_xmp(const XmpFile& made) {
  const std::string packet = xmp_packet(made.title);
  // Left open inside three nested dictionaries (page, /Resources, /Font), so that /F2 can still be
  // added; each branch below has to close all three.
  std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R /Resources << /Font << /F1 3 0 R";
  std::string content = "BT /F1 24 Tf 72 700 Td (Site plan) Tj ET";
  if (made.everywhere) {
    // The first two >> close /Font and /Resources, which puts /Metadata in the page dictionary
    // itself; the last one closes the page.
    page += " /F2 8 0 R >> >> /Metadata 7 0 R >>";
    content += " BT /F2 12 Tf 72 600 Td (Notes) Tj ET";
  } else {
    page += " >> >> >>";
  }
  // The catalog's packet also carries /DecodeParms with /Predictor 1, which means no prediction:
  // the entry is there to be handled, but it leaves the decoded bytes as they are.
  std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R /Metadata 6 0 R >>",
                                   "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
                                   "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                                   page,
                                   stream_object("", content),
                                   metadata_stream(packet, made.deflate, "/DecodeParms << /Predictor 1 >>")};
  if (made.everywhere) {
    // A title of its own for each packet lets a check tell which one came back, and notice two
    // that were swapped.
    objects.push_back(metadata_stream(xmp_packet(made.title + " page"), made.deflate));
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Courier /FontDescriptor 9 0 R >>");
    objects.push_back(
        "<< /Type /FontDescriptor /FontName /Courier /Flags 33 /FontBBox [0 0 600 800] /ItalicAngle 0 /Ascent 800 "
        "/Descent -200 /CapHeight 700 /StemV 80 /Metadata 10 0 R >>");
    objects.push_back(metadata_stream(xmp_packet(made.title + " font"), made.deflate));
  }
  return pdf_from_objects(objects);
}

// Each packet of the file as a reader decodes it, in the order above; empty
// where it is missing or cannot be decoded.
inline std::vector<std::string> decoded_packets(const std::filesystem::path& file,
                                                const std::optional<std::string>& password = std::nullopt) {
  QPDF qpdf;
  qpdf.setSuppressWarnings(true);
  // A null password means none was given. Opening is outside the `try` below, so a file that
  // cannot be opened throws to the caller and does not come back as empty packets.
  qpdf.processFile(file.c_str(), password ? password->c_str() : nullptr);
  const auto decoded = [](QPDFObjectHandle stream) -> std::string {
    if (!stream.isStream()) return "";
    try {
      // Asks for every filter qpdf can undo; a stream it cannot decode throws, and the handler
      // turns that into an empty string.
      auto data = stream.getStreamData(qpdf_dl_all);
      return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    } catch (const std::exception&) {
      return "";
    }
  };
  std::vector<std::string> out{decoded(qpdf.getRoot().getKey("/Metadata"))};
  QPDFObjectHandle page = qpdf.getAllPages().at(0);
  // The page's /Metadata key decides for page and font together, so the result has either one
  // entry or three. The catalog's entry is always first, as an empty string if the key is missing.
  if (page.hasKey("/Metadata")) {
    out.push_back(decoded(page.getKey("/Metadata")));
    out.push_back(decoded(page.getKey("/Resources").getKey("/Font").getKey("/F2").getKey("/FontDescriptor").getKey(
        "/Metadata")));
  }
  return out;
}

// Path and password stand between single quotes in a shell command, so neither may contain a
// single quote. An empty password leaves the option out.
inline std::string pdfinfo_meta(const std::filesystem::path& file, const std::string& password = "") {
  const std::string pw = password.empty() ? "" : fmt::format("-upw '{}' ", password);
  return command_output(fmt::format("pdfinfo {}-meta '{}' 2>/dev/null", pw, file.string()));
}

// True only for exit status 0. qpdf exits with another status for warnings as well as for errors,
// so a file that merely draws a warning fails too.
inline bool qpdf_check_clean(const std::filesystem::path& file, const std::string& password = "") {
  const std::string pw = password.empty() ? "" : fmt::format("--password='{}' ", password);
  return std::system(fmt::format("qpdf {}--check '{}' >/dev/null 2>&1", pw, file.string()).c_str()) == 0;
}

// Overlapping matches count, because the search resumes one byte after the last hit: "aa" is found
// twice in "aaa". An empty needle matches at each position and at the end, so "abc" gives 4.
inline std::size_t count_in(const std::string& haystack, std::string_view needle) {
  std::size_t n = 0;
  for (auto at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
  return n;
}

}  // namespace velmo::pdf::testing
