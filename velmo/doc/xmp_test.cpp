// Document details written into XMP packets as text edits.
#include "velmo/doc/xmp.h"

#include <gtest/gtest.h>

namespace velmo::doc {
namespace {

using edit::DocInfo;

constexpr const char* kPacket =
    R"(<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>)"
    "\n"
    R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">)"
    R"(<rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:pdf="http://ns.adobe.com/pdf/1.3/">)"
    R"(<dc:title><rdf:Alt><rdf:li xml:lang="x-default">Old</rdf:li></rdf:Alt></dc:title>)"
    R"(<dc:creator><rdf:Seq><rdf:li>Ann</rdf:li><rdf:li>Bob</rdf:li></rdf:Seq></dc:creator>)"
    R"(<dc:description><rdf:Alt><rdf:li xml:lang="x-default"></rdf:li></rdf:Alt></dc:description>)"
    R"(<pdf:Keywords>old words</pdf:Keywords>)"
    R"(</rdf:Description></rdf:RDF></x:xmpmeta>)"
    "\n"
    R"(<?xpacket end="w"?>)";

// Replaces the first occurrence only. The searched text must be present: otherwise find gives npos
// and replace throws, which fails the test.
std::string with(std::string text, const std::string& from, const std::string& to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

// The expected packet is built from the old one by four single replacements, so a byte changed
// anywhere else fails the comparison.
TEST(Xmp, TheFirstItemOfEachPropertyTakesTheNewTextAndTheRestStaysByteForByte) {
  const std::string out = write_xmp(kPacket, DocInfo{"New title", "Cy", "About it", "a, b"});
  std::string expected = with(kPacket, ">Old<", ">New title<");
  // Bob stays, because only the first item of the creator list is written.
  expected = with(expected, "<rdf:li>Ann</rdf:li>", "<rdf:li>Cy</rdf:li>");
  // The title's item starts with the same attribute, so the search text runs on to the
  // description's end tag to hit the empty item there.
  expected = with(expected, R"("x-default"></rdf:li></rdf:Alt></dc:description>)",
                  R"("x-default">About it</rdf:li></rdf:Alt></dc:description>)");
  expected = with(expected, ">old words<", ">a, b<");
  EXPECT_EQ(out, expected);
}

TEST(Xmp, SpecialCharactersAreEscapedButApostrophesAreNot) {
  EXPECT_EQ(xml_escape(R"(A&B <c> "d" it's)"), "A&amp;B &lt;c&gt; &quot;d&quot; it's");
  // The fields are title, author, subject and keywords in that order, so three blanks are written
  // here as well.
  const std::string out = write_xmp(kPacket, DocInfo{"", "", "", R"(steel & "glass")"});
  EXPECT_NE(out.find("<pdf:Keywords>steel &amp; &quot;glass&quot;</pdf:Keywords>"), std::string::npos) << out;
  EXPECT_NE(out.find(R"(<rdf:li xml:lang="x-default"></rdf:li></rdf:Alt></dc:title>)"), std::string::npos)
      << "a blank title empties the item";
}

TEST(Xmp, KeywordsWrittenAsAnAttributeAreReplacedThere) {
  const std::string packet = R"(<rdf:Description rdf:about="" pdf:Keywords="old" pdf:Producer="x"/>)";
  // The three list steps find no element here and pass the packet on unchanged. The value ends at
  // the first quote after old, which keeps the producer attribute whole.
  EXPECT_EQ(write_xmp(packet, DocInfo{"t", "a", "s", "new <one>"}),
            R"(<rdf:Description rdf:about="" pdf:Keywords="new &lt;one&gt;" pdf:Producer="x"/>)");
}

TEST(Xmp, PropertiesThatAreMissingOrWrittenOtherwiseAreLeftAlone) {
  const std::string cases[] = {
      // A start tag with attributes does not match.
      R"(<dc:title xml:space="preserve"><rdf:Alt><rdf:li>Old</rdf:li></rdf:Alt></dc:title>)",
      // No list item inside the element.
      R"(<dc:title>Old</dc:title><dc:creator><rdf:Seq><rdf:li>Ann</rdf:li></rdf:Seq></dc:creator>)",
      // No end tag.
      R"(<dc:title><rdf:Alt><rdf:li>Old</rdf:li></rdf:Alt>)",
      // Nothing at all.
      "<x:xmpmeta/>",
  };
  // The cases leave write_rdf_list at different points. In the second one a list item does exist,
  // but it belongs to the creator and lies past the title's end tag, so it must not be taken for
  // the title's.
  for (const std::string& packet : cases)
    EXPECT_EQ(write_rdf_list(packet, "dc:title", "New"), packet) << packet;
  // The whole chain, keywords included, adds nothing to a packet without these properties.
  EXPECT_EQ(write_xmp("<x:xmpmeta/>", DocInfo{"t", "a", "s", "k"}), "<x:xmpmeta/>");
}

}  // namespace
}  // namespace velmo::doc
