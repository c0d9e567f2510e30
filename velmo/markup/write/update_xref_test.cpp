/*
 * Pins down the exact bytes write_update_objects produces, because a cross-reference section is
 * usable only when its offsets match the objects before it. Each test starts from the same small
 * structure, switches the section kind or the encryption where it needs to, hands over objects
 * built in memory and looks for literal text in the result. The numbers in the expected strings
 * hang together: lengthening one object shifts the offsets after it, startxref included.
 */
#include "velmo/markup/write/update_xref.h"

#include <gtest/gtest.h>

namespace velmo::markup {
namespace {

// A structure whose trailer values belong to an empty libqpdf file.
struct Structure {
  std::shared_ptr<LoadedPdf> file = std::make_shared<LoadedPdf>();
  FileStructure fs;
  Structure() {
    file->qpdf.emptyPDF();
    fs.file = file;
    // libqpdf's empty document has its catalog as object 1, hence "Root 1 0 R" in the expected
    // trailers.
    fs.root = file->qpdf.getObject(1, 0);
    // An arbitrary mark that has to come back as Prev.
    fs.xrefOffset = 4242;
    // The highest number in use counts towards the next free one: with 21 as the only new object,
    // the writer's own object becomes 22.
    fs.maxObject = 20;
  }
};

// Each object's value is its own number, so a body written under the wrong header would show.
std::vector<std::pair<ObjectId, PdfObject>> numbered(std::initializer_list<ObjectId> ids) {
  std::vector<std::pair<ObjectId, PdfObject>> out;
  for (ObjectId id : ids) out.emplace_back(id, PdfObject{static_cast<std::int64_t>(id.num)});
  return out;
}

TEST(UpdateXref, ClassicTableHasOneSubsectionPerRun) {
  Structure s;
  // Given out of order, written by number. Each object takes 9 + 3 + 7 = 19 bytes, so from base
  // 1000 they start at 1000, 1019, 1038 and 1057, and the table at 1076. 12 to 14 form one run and
  // 40 another; Size is 40 + 1.
  auto out = write_update_objects(numbered({{40, 0}, {13, 0}, {12, 0}, {14, 1}}), s.fs, 1000);
  ASSERT_TRUE(out.has_value()) << out.error();
  const std::string expected =
      "12 0 obj\n12\nendobj\n"
      "13 0 obj\n13\nendobj\n"
      "14 1 obj\n14\nendobj\n"
      "40 0 obj\n40\nendobj\n"
      "xref\n12 3\n0000001000 00000 n \n0000001019 00000 n \n0000001038 00001 n \n40 1\n0000001057 00000 n \n"
      "trailer\n<</Root 1 0 R/Prev 4242/Size 41>>\n\nstartxref\n1076\n%%EOF\n";
  EXPECT_EQ(out->bytes, expected);
  EXPECT_EQ(out->xrefOffset, 1076u);
  EXPECT_EQ(out->maxObject, 40u);
}

TEST(UpdateXref, TheLastOfEqualObjectsIsKeptInTheFirstOnesPlace) {
  Structure s;
  std::vector<std::pair<ObjectId, PdfObject>> objects;
  objects.emplace_back(ObjectId{22, 0}, PdfObject{1});
  objects.emplace_back(ObjectId{21, 0}, PdfObject{2});
  objects.emplace_back(ObjectId{22, 0}, PdfObject{3});
  auto out = write_update_objects(std::move(objects), s.fs, 0);
  ASSERT_TRUE(out.has_value());
  EXPECT_TRUE(out->bytes.starts_with("21 0 obj\n2\nendobj\n22 0 obj\n3\nendobj\nxref\n21 2\n")) << out->bytes;
}

TEST(UpdateXref, StreamSectionIsItsOwnLastObject) {
  Structure s;
  s.fs.xrefStream = true;
  s.fs.info = s.file->qpdf.getObject(2, 0);
  s.fs.id = QPDFObjectHandle::parse("[<01AB> <01AB>]");
  auto out = write_update_objects(numbered({{12, 0}, {13, 0}, {14, 0}, {40, 0}}), s.fs, 100);
  ASSERT_TRUE(out.has_value());
  const std::string& b = out->bytes;
  const std::size_t at = b.find("41 0 obj\n");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(out->xrefOffset, 100 + at);
  EXPECT_EQ(out->maxObject, 41u);
  // Five entries of 1 + 4 + 2 bytes make Length 35: objects 12, 13, 14 and 40, and the section
  // itself as 41, which stretches the second run to "40 2".
  EXPECT_NE(b.find("<</Root 1 0 R/Info 2 0 R/ID [<01AB> <01AB>]/Prev 4242/Type /XRef/Size 42/W [1 4 2]/Index [12 3 40 2]/Length 35>>"),
            std::string::npos) << b;
  // Entry of object 12: type 1, offset 100, generation 0.
  const std::string data = b.substr(b.find("stream\n") + 7, 35);
  // The length is passed explicitly because the expected bytes contain NULs, at which a plain
  // literal would end.
  EXPECT_EQ(data.substr(0, 7), std::string("\x01\x00\x00\x00\x64\x00\x00", 7));
  EXPECT_TRUE(b.ends_with("endobj\n\nstartxref\n" + std::to_string(out->xrefOffset) + "\n%%EOF\n"));
}

TEST(UpdateXref, ADirectEncryptDictionaryIsWrittenOnceMoreAfterTheObjects) {
  Structure s;
  FileEncryption e;
  e.dictionary = QPDFObjectHandle::parse(
      "<< /Filter /Standard /V 4 /R 4 /Length 128 /O <0102> /U <0304> /P -3904 /StrF /Identity /StmF /StdCF "
      "/CF << /StdCF << /Type /CryptFilter /CFM /V2 >> >> /Extra 1 >>");
  e.V = 4;
  e.R = 4;
  e.P = -3904;
  e.key = std::string(16, '\x11');
  s.fs.encryption = e;
  std::vector<std::pair<ObjectId, PdfObject>> objects;
  PdfStream stream;
  stream.data = "plain";
  objects.emplace_back(ObjectId{21, 0}, PdfArray{PdfString{"text"}, stream});
  auto out = write_update_objects(std::move(objects), s.fs, 0);
  ASSERT_TRUE(out.has_value()) << out.error();
  // Identity strings stay in clear; the stream is encrypted.
  EXPECT_NE(out->bytes.find("[(text) <</Length 5>>"), std::string::npos) << out->bytes;
  EXPECT_EQ(out->bytes.find("stream\nplain\n"), std::string::npos);
  // The dictionary is rebuilt from known keys rather than copied: /Extra is gone, and
  // EncryptMetadata, absent from the source, is spelled out as true.
  EXPECT_NE(out->bytes.find("22 0 obj\n<</Filter /Standard/V 4/R 4/Length 128/EncryptMetadata true/O <0102>/U <0304>"
                            "/P -3904/CF <</StdCF <</CFM /V2/Type /CryptFilter>>>>/StmF /StdCF/StrF /Identity>>\nendobj\n"),
            std::string::npos) << out->bytes;
  EXPECT_NE(out->bytes.find("/Encrypt 22 0 R/Prev 4242/Size 23>>"), std::string::npos);
}

TEST(UpdateXref, AMissingStringFilterMeansStringsInClear) {
  // Identity is the default for StrF and StmF, which is how every reader takes
  // the file's own strings: new ones written encrypted would read as garbage.
  for (const char* filters : {"/StmF /StdCF", "/StmF /StdCF /StrF 7"}) {
    // The second case gives StrF a number instead of a name, which must count as no filter at all.
    SCOPED_TRACE(filters);
    Structure s;
    FileEncryption e;
    e.dictionary = QPDFObjectHandle::parse(
        std::string("<< /Filter /Standard /V 5 /R 6 /Length 256 /O <01> /U <02> /OE <03> /UE <04> /Perms <05> /P -4 ") +
        filters + " /CF << /StdCF << /CFM /AESV3 /Length 32 >> >> >>");
    e.V = 5;
    e.R = 6;
    e.P = -4;
    e.key = std::string(32, '\x22');
    e.streamsAes = true;
    s.fs.encryption = e;
    std::vector<std::pair<ObjectId, PdfObject>> objects;
    PdfStream stream;
    stream.data = "plain";
    objects.emplace_back(ObjectId{21, 0}, PdfArray{PdfString{"fuzz-14"}, stream});
    auto out = write_update_objects(std::move(objects), s.fs, 0);
    ASSERT_TRUE(out.has_value()) << out.error();
    // Only the start of Length is matched, since AES adds an initialisation vector and padding to
    // the five bytes of "plain".
    EXPECT_NE(out->bytes.find("[(fuzz-14) <</Length "), std::string::npos) << out->bytes;
    EXPECT_EQ(out->bytes.find("stream\nplain\n"), std::string::npos);
  }
}

}  // namespace
}  // namespace velmo::markup
