/*
 * Holds the byte scanner to libqpdf's answers: text inside the narrow syntax must give the same
 * value from both, and text outside it must be refused with nothing kept. The small cases scan one
 * object at offset 0 and compare text dumps made through ReadValue, which can stand on either
 * source. The last test saves markups with the app's writer and reads the file twice, as written
 * and with its objects packed into object streams. Scanned nodes point back into the file's bytes,
 * so the tests declare the string before the ScannedObjects.
 */
#include "velmo/markup/parse/scanned_object.h"

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include "velmo/markup/parse/read_value.h"
#include "velmo/markup/write/update_test_support.h"

namespace velmo::markup {
namespace {

// Must match the header object_text writes, since a scan refuses an object whose number or
// generation differs.
constexpr ObjectId id{12, 0};

std::string object_text(const std::string& value) { return "12 0 obj\n" + value + "\nendobj\n"; }

// A value as the readers see it, written out the same way for both sources.
std::string dump(const ReadValue& v) {
  // Asked first because the type questions below follow a reference, and throw NeedsLibqpdf when
  // its target was not scanned.
  if (v.isIndirect()) return std::to_string(v.getObjGen().getObj()) + " " + std::to_string(v.getObjGen().getGen()) + " R";
  if (v.isDictionary()) {
    std::string out = "<<";
    // Only the keys listed here are compared, so a case using another key must add it or a
    // difference goes unseen. The fixed order keeps the dump independent of how either source
    // orders its keys. The isIndirect test comes first so that isNull is not asked of a reference.
    for (const char* key : {"/A", "/B", "/C", "/D", "/Velmo", "/Kind", "/Contents", "/Fill", "/P"})
      if (ReadValue value = v.getKey(key); value.isIndirect() || !value.isNull())
        out += std::string(key) + " " + dump(value) + " ";
    return out + ">>";
  }
  if (v.isArray()) {
    std::string out = "[";
    for (ReadValue item : v.aitems()) out += dump(item) + " ";
    return out + "]";
  }
  if (v.isInteger()) return "int " + std::to_string(v.getIntValue());
  // Six decimals are printed, so 5. and 5.0 dump alike and a difference smaller than that does not
  // show.
  if (v.isReal()) return "real " + std::to_string(v.getNumericValue());
  if (v.isName()) return "name " + v.getName();
  if (v.isString()) return "string <" + v.getStringValue() + ">";
  if (v.isBool()) return v.getBoolValue() ? "true" : "false";
  return "other";
}

TEST(ScannedObject, ReadsTheAppsSyntaxAsLibqpdfDoes) {
  // Two integers cannot be settled until the next token is known: [1 2 R] holds one reference, [1
  // 2] two numbers. The run from /Kind/rect to /P has tokens parted by delimiters alone.
  const char* cases[] = {
      "<< /A 1 /B -2.5 /C .5 /D +7 >>",
      "<< /A 5. /B -.25 /C 0 /D 123456789012345678 >>",
      "<< /A (plain text) /B (esc \\n \\r \\t \\b \\f \\( \\) \\\\ end) /C () >>",
      "<< /A <FEFF00480069> /B <feff0041> /C <> >>",
      "<< /A /Name /B /a.b-c_d*+:@ /C true /D false >>",
      "<< /A [1 2 3 4] /B [[1 2] [3 4 5]] /C [] /D [/x (y) <7A> 1.5] >>",
      "<< /A 7 0 R /B [7 0 R 8 1 R] /C [1 2 R] /D [1 2] >>",
      "<< /Velmo << /Kind /rect /Fill [] >> /Kind/rect/Contents(x)/Fill[1 0 0]/P 3 0 R >>",
      "<</A<</B<</C<</D 1>>>>>>>>",
      "<< /A (bytes \x80\xff\x01 kept) >>",
  };
  for (const char* text : cases) {
    const std::string bytes = object_text(text);
    ScannedObjects objects;
    const auto scanned = objects.scan(bytes, 0, id);
    ASSERT_TRUE(scanned) << text;
    QPDF pdf;
    // The parser needs a document to attach references to. In this empty one 7 0 R leads to no
    // object, so the dump can only compare the reference itself.
    pdf.emptyPDF();
    EXPECT_EQ(dump(ReadValue(objects, *scanned)), dump(ReadValue(QPDFObjectHandle::parse(&pdf, text)))) << text;
  }
}

TEST(ScannedObject, LeavesOtherSyntaxToLibqpdf) {
  // Some of these are valid PDF that is merely left to libqpdf, such as nested parentheses; others
  // are malformed, such as 1.2.3. The huge integer would fit 64 bits, but has 19 digits where the
  // longest one accepted above has 18.
  const std::pair<const char*, std::string> cases[] = {
      {"comment", object_text("<< /A 1 % note\n>>")},
      {"null", object_text("<< /A null >>")},
      {"name escape", object_text("<< /A#20B 1 >>")},
      {"octal escape", object_text("<< /A (\\101) >>")},
      {"line continuation", object_text("<< /A (a\\\nb) >>")},
      {"bare line break", object_text("<< /A (a\nb) >>")},
      {"nested parentheses", object_text("<< /A (a (b) c) >>")},
      {"odd hex digits", object_text("<< /A <ABC> >>")},
      {"spaced hex", object_text("<< /A <AB CD> >>")},
      {"repeated key", object_text("<< /A 1 /A 2 >>")},
      {"stream", "12 0 obj\n<< /Length 1 >>\nstream\nx\nendstream\nendobj\n"},
      {"not a dictionary", object_text("[1 2]")},
      {"other object number", "13 0 obj\n<< /A 1 >>\nendobj\n"},
      {"other generation", "12 1 obj\n<< /A 1 >>\nendobj\n"},
      {"no endobj", "12 0 obj\n<< /A 1 >>\n"},
      {"huge integer", object_text("<< /A 1234567890123456789 >>")},
      {"two points", object_text("<< /A 1.2.3 >>")},
      {"exponent", object_text("<< /A 1e5 >>")},
      {"unclosed", object_text("<< /A [1 2 >>")},
      {"key not a name", object_text("<< (A) 1 >>")},
      {"too deep", object_text("<< /A [[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]] >>")},
  };
  for (const auto& [what, bytes] : cases) {
    ScannedObjects objects;
    EXPECT_FALSE(objects.scan(bytes, 0, id)) << what;
    // A refused object must not stay registered, or a reference to it would be followed as if it
    // had been read whole.
    EXPECT_TRUE(objects.empty()) << what;
  }
}

// A reference is followed only to an object that was scanned too.
TEST(ScannedObject, FollowsReferencesToScannedObjectsOnly) {
  const std::string file = object_text("<< /IRT 13 0 R /Other 14 0 R >>") + "13 0 obj\n<< /Kind /rect >>\nendobj\n";
  ScannedObjects objects;
  const auto reply = objects.scan(file, 0, id);
  ASSERT_TRUE(reply);
  // The search finds the header and not the reference, which reads 13 0 R. Object 13 is scanned
  // after the object pointing at it, so references have to be resolved when followed, not when
  // read.
  ASSERT_TRUE(objects.scan(file, file.find("13 0 obj"), {13, 0}));
  const ReadValue dict(objects, *reply);
  EXPECT_TRUE(dict.hasKey("/IRT"));
  EXPECT_TRUE(dict.getKey("/IRT").isDictionary());
  EXPECT_EQ(dict.getKey("/IRT").getKey("/Kind").getName(), "/rect");
  EXPECT_EQ(dict.getKey("/Other").getObjGen(), QPDFObjGen(14, 0));
  // A key whose value is null counts as absent, so presence depends on the target, which only
  // libqpdf can supply here. Fetching the reference and its number, as above, does not need the
  // target.
  EXPECT_THROW(dict.hasKey("/Other"), NeedsLibqpdf);
  EXPECT_THROW(dict.getKey("/Other").isDictionary(), NeedsLibqpdf);
  EXPECT_FALSE(dict.hasKey("/Missing"));
}

using namespace testing;

// The file with every object in object streams, where only libqpdf reads them.
std::string in_object_streams(const std::string& bytes) {
  QPDF pdf;
  pdf.processMemoryFile("saved", bytes.data(), bytes.size());
  QPDFWriter writer(pdf);
  // The output target has to be chosen before write, and the buffer can be fetched only after it.
  writer.setOutputMemory();
  writer.setObjectStreamMode(qpdf_o_generate);
  writer.write();
  const auto buffer = writer.getBufferSharedPointer();
  return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

// Markups of every kind with replies and review states, saved by the app's
// writer, read back from the bytes, give the same markups as libqpdf reading
// every annotation of the same drawing.
TEST(ScannedObject, OwnMarkupsReadAsLibqpdfReadsThem) {
  std::vector<Markup> markups;
  for (std::uint64_t page = 0; page < 4; ++page)
    for (Markup m : every_kind(page)) {
      // Ids run from 1 across all pages, and the remainders below mix the optional fields: id 12
      // gets an assignee, Resolved and half opacity, but no depth and no reply.
      m.id = static_cast<std::uint32_t>(markups.size() + 1);
      m.no = m.id;
      m.comment = "Check (the) \\ note\n" + std::to_string(m.id);
      m.assignee = m.id % 3 == 0 ? "Bo" : "";
      m.status = m.id % 4 == 0 ? "Resolved" : "Open";
      m.depth = m.id % 5 == 0 ? std::optional(12.5) : std::nullopt;
      m.style.opacity = m.id % 2 == 0 ? 0.5 : 1;
      if (m.id % 3 == 1) m.replies.push_back(Reply{new_annot_name(), "Cé", "2024-05-02T08:00:00+02:00", "Agreed ✓", std::nullopt});
      markups.push_back(std::move(m));
    }
  const OpenedFile blank = OpenedFile::read(sheets_pdf());
  auto update = blank.update(markups);
  // Two things are checked: the outer result carries an error text when it fails, and a successful
  // one may still hold nothing.
  ASSERT_TRUE(update && *update) << (update ? "" : update.error());
  const std::string saved = blank.with(**update);
  const OpenedFile scanned = OpenedFile::read(saved);
  // An object inside an object stream has no "num gen obj" text at a file offset, so the scan
  // cannot be what reads it.
  const OpenedFile through_libqpdf = OpenedFile::read(in_object_streams(saved));

  // The saved markups are plain objects the scan reads.
  QPDF pdf;
  pdf.processMemoryFile("saved", saved.data(), saved.size());
  const auto xref = pdf.getXRefTable();
  for (const Markup& m : scanned.parsed.markups) {
    ASSERT_TRUE(m.origin && m.origin->annotObject);
    const ObjectId annot = *m.origin->annotObject;
    const auto entry = xref.find(QPDFObjGen(static_cast<int>(annot.num), annot.gen));
    ASSERT_NE(entry, xref.end());
    ScannedObjects objects;
    // Without this check the comparison below could pass with both files read by libqpdf. The
    // offset exists only for an object standing uncompressed in the file.
    EXPECT_TRUE(objects.scan(saved, static_cast<std::uint64_t>(entry->second.getOffset()), annot)) << kind_name(m.kind);
  }

  ASSERT_EQ(scanned.parsed.markups.size(), markups.size());
  ASSERT_EQ(through_libqpdf.parsed.markups.size(), markups.size());
  for (std::size_t i = 0; i < markups.size(); ++i) {
    // Object numbers differ in the rewritten file; the rest must not.
    Markup a = scanned.parsed.markups[i], b = through_libqpdf.parsed.markups[i];
    for (Markup* m : {&a, &b}) {
      m->origin.reset();
      for (Reply& r : m->replies) r.object.reset();
    }
    EXPECT_TRUE(markup_eq(a, b)) << kind_name(a.kind) << ": " << markup_diff(a, b);
    // Checked against the input as well, since both readers could agree on the same loss.
    EXPECT_EQ(a.replies.size(), markups[i].replies.size());
    EXPECT_EQ(a.status, markups[i].status);
  }
  EXPECT_EQ(scanned.parsed.hidden, through_libqpdf.parsed.hidden);
}

}  // namespace
}  // namespace velmo::markup
