#include "ostrane/doc/doc_details.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>

#include <qpdf/QPDF.hh>

#include "ostrane/text/reading_test_support.h"

namespace ostrane::doc {
namespace {
using namespace ostrane::testing;

const std::string kPacket =
    "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
    "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">"
    "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Old title</rdf:li></rdf:Alt></dc:title>"
    "<dc:creator><rdf:Seq><rdf:li>Old One</rdf:li><rdf:li>Old Two</rdf:li></rdf:Seq></dc:creator>"
    "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">Old subject</rdf:li></rdf:Alt></dc:description>"
    "<pdf:Keywords>old</pdf:Keywords></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";

std::string with_packet(const std::string& packet, const std::string& trailer = "") {
  return pdf_from_objects({"<< /Type /Catalog /Pages 2 0 R /Metadata 5 0 R >>",
                           "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R >>",
                           stream_object("", ""),
                           stream_object("/Type /Metadata /Subtype /XML", packet)},
                          trailer);
}

std::string run(const std::string& command) {
  std::string out;
  const std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), &pclose);
  std::array<char, 4096> buffer{};
  while (pipe && std::fgets(buffer.data(), buffer.size(), pipe.get())) out += buffer.data();
  return out;
}

std::string metadata_of(const std::string& bytes) {
  QPDF file;
  file.processMemoryFile("details", bytes.data(), bytes.size());
  auto data = file.getRoot().getKey("/Metadata").getStreamData(qpdf_dl_generalized);
  return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}

TEST(DocDetails, InfoAndPacketBothTakeTheNewDetails) {
  const auto doc = load_pdf(with_packet(kPacket));
  const DocInfo info{"New title  ", "Zo\u00eb Author", "A & <b>", "one & two"};
  auto written = details_written(test_pdfium()), doc.get(), false, info);
  ASSERT_TRUE(written) << written.error();
  // The accented author is a UTF-16BE hex string after FE FF.
  EXPECT_NE(written->find("/Author <feff005a006f00eb"), std::string::npos);
  const std::string packet = metadata_of(*written);
  EXPECT_NE(packet.find(">New title  </rdf:li>"), std::string::npos) << packet;
  EXPECT_NE(packet.find("<rdf:li>Zo\u00eb Author</rdf:li><rdf:li>Old Two</rdf:li>"), std::string::npos) << packet;
  EXPECT_NE(packet.find(">A &amp; &lt;b&gt;</rdf:li>"), std::string::npos) << packet;
  EXPECT_NE(packet.find("<pdf:Keywords>one &amp; two</pdf:Keywords>"), std::string::npos) << packet;

  const auto path = scratch_dir() / "details.pdf";
  std::ofstream(path, std::ios::binary) << *written;
  const std::string info_text = run("pdfinfo '" + path.string() + "'");
  EXPECT_NE(info_text.find("Title:           New title\n"), std::string::npos) << info_text;
  EXPECT_NE(info_text.find("Author:          Zo\u00eb Author"), std::string::npos) << info_text;
  const std::string meta = run("pdfinfo -meta '" + path.string() + "'");
  EXPECT_NE(meta.find("Zo\u00eb Author"), std::string::npos) << meta;
  EXPECT_EQ(meta.find("Old title"), std::string::npos) << meta;
}

TEST(DocDetails, BlankFieldsLeaveTheInfoButNotThePacket) {
  const auto doc = load_pdf(with_packet(kPacket, "/Info << /Title (Kept?) /Producer (Maker) >>"));
  auto written = details_written(test_pdfium()), doc.get(), false, {"   ", "", "", ""});
  ASSERT_TRUE(written) << written.error();
  QPDF file;
  file.processMemoryFile("blank", written->data(), written->size());
  QPDFObjectHandle info = file.getTrailer().getKey("/Info");
  EXPECT_TRUE(info.isIndirect());
  EXPECT_FALSE(info.hasKey("/Title"));
  EXPECT_EQ(info.getKey("/Producer").getStringValue(), "Maker");
  EXPECT_NE(metadata_of(*written).find("x-default\">   </rdf:li>"), std::string::npos);
}

TEST(DocDetails, APacketThatIsNotUtf8IsLeftAsItWas) {
  const std::string latin1 = "<x:xmpmeta><dc:title><rdf:Alt><rdf:li>Caf\xe9</rdf:li></rdf:Alt></dc:title></x:xmpmeta>";
  const auto doc = load_pdf(with_packet(latin1));
  auto written = details_written(test_pdfium()), doc.get(), false, {"T", "", "", ""});
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(metadata_of(*written), latin1);
  auto refused = details_written(test_pdfium()), doc.get(), true, {"T", "", "", ""});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "This PDF is password protected. Remove the password (Tools \u203a Protect) to change its details.");
}

}  // namespace
}  // namespace ostrane::doc
