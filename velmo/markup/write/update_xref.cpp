/*
 * Turns the objects of an incremental update into bytes to append: the objects, a cross-reference
 * section of the kind the file already uses, and startxref. Objects are made unique and sorted,
 * encrypted where the file is, and their offsets noted as they are appended. Offsets are base plus
 * the length of the output so far, so the result fits only the place base was computed for. New
 * numbers come from a running highest number, which is why the Encrypt object comes before the
 * cross-reference stream takes its number.
 */
#include "velmo/markup/write/update_xref.h"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "velmo/markup/pdfobj/qpdf_convert.h"
#include "velmo/markup/write/object_encryption.h"

namespace velmo::markup {

namespace {

struct OffsetEntry {
  ObjectId id;
  std::uint64_t offset = 0;
};

// The generation fills the low 16 bits, so comparing keys compares numbers first: 5 0 gives
// 327680, 5 1 gives 327681 and 6 0 gives 393216.
std::uint64_t key_of(ObjectId id) { return (std::uint64_t{id.num} << 16) | id.gen; }

// By number, then generation; the last of equal ids wins, in the first one's place.
std::vector<std::pair<ObjectId, PdfObject>> in_file_order(
    std::vector<std::pair<ObjectId, PdfObject>> objects) {
  std::map<std::uint64_t, std::size_t> first_at;
  std::vector<std::pair<ObjectId, PdfObject>> kept;
  kept.reserve(objects.size());
  for (auto& entry : objects) {
    // Stores the index the entry is about to get in kept. For an id seen before, nothing is stored
    // and the old index comes back. The indexes hold only until the sort below.
    const auto [at, fresh] = first_at.try_emplace(key_of(entry.first), kept.size());
    if (fresh)
      kept.push_back(std::move(entry));
    else
      kept[at->second].second = std::move(entry.second);
  }
  std::stable_sort(kept.begin(), kept.end(),
                   [](const auto& a, const auto& b) { return key_of(a.first) < key_of(b.first); });
  return kept;
}

// (first number, count) of each run of consecutive object numbers.
std::vector<std::pair<std::uint32_t, std::uint32_t>> runs_of(const std::vector<OffsetEntry>& sorted) {
  // Needs ascending numbers. Objects 3, 4, 5 and 9 give (3, 3) and (9, 1); no objects give no
  // runs.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;
  for (const OffsetEntry& e : sorted) {
    if (!runs.empty() && runs.back().first + runs.back().second == e.id.num)
      ++runs.back().second;
    else
      runs.emplace_back(e.id.num, 1);
  }
  return runs;
}

std::optional<PdfObject> copied_key(const PdfDict& from, std::string_view key) {
  if (const PdfObject* v = from.find(key)) return *v;
  return std::nullopt;
}

// The file's Encrypt dictionary as a new object, keys in the standard order.
PdfDict encrypt_dictionary(const FileEncryption& e) {
  const PdfObject whole = from_qpdf(e.dictionary);
  const PdfDict empty;
  const PdfDict& old = whole.get<PdfDict>() ? *whole.get<PdfDict>() : empty;
  PdfDict out;
  out.set("Filter", pdf_name("Standard"));
  out.set("V", std::int64_t{e.V});
  out.set("R", std::int64_t{e.R});
  if (auto v = copied_key(old, "Length")) out.set("Length", *v);
  // From version 4 on the key is always written, with true, the standard's default, if the file
  // leaves it out.
  if (e.V > 3) out.set("EncryptMetadata", copied_key(old, "EncryptMetadata").value_or(true));
  for (std::string_view key : {"O", "U"})
    if (auto v = copied_key(old, key)) out.set(key, *v);
  out.set("P", std::int64_t{e.P});
  if (e.R >= 4) {
    for (std::string_view key : {"CF", "StmF", "StrF"})
      if (auto v = copied_key(old, key)) out.set(key, *v);
  }
  if (e.R >= 5) {
    for (std::string_view key : {"OE", "UE", "Perms"})
      if (auto v = copied_key(old, key)) out.set(key, *v);
  }
  return out;
}

// Highest byte first: 1000 in four bytes is 00 00 03 E8.
void append_big_endian(std::string& out, std::uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::expected<UpdateBytes, std::string> write_update_objects(
    std::vector<std::pair<ObjectId, PdfObject>> objects, const FileStructure& file,
    std::uint64_t base) {
  UpdateBytes out;
  std::string& bytes = out.bytes;
  std::vector<OffsetEntry> offsets;
  // Starts at the file's own maximum, so a number taken from here cannot belong to an old object.
  std::uint32_t highest = file.maxObject;

  for (auto& [id, object] : in_file_order(std::move(objects))) {
    const PdfObject* written = &object;
    // Declared outside the branch because written may point to it until the object has been
    // output.
    PdfObject encrypted;
    if (file.encryption) {
      // The id is passed along because RC4 and 128-bit AES mix the object number and generation
      // into the key. One failure gives up the whole update.
      auto e = encrypt_object(*file.encryption, id, object);
      if (!e) return std::unexpected(e.error());
      encrypted = std::move(*e);
      written = &encrypted;
    }
    offsets.push_back({id, base + bytes.size()});
    write_indirect_object(bytes, id, *written);
    highest = std::max(highest, id.num);
  }

  // Readers start from the newest trailer, so the entries of the old one are repeated. ID matters
  // most in encrypted files, where up to revision 4 it goes into the key.
  PdfDict trailer;
  trailer.set("Root", from_qpdf_value(file.root));
  if (file.info) trailer.set("Info", from_qpdf_value(*file.info));
  if (file.id) trailer.set("ID", from_qpdf_value(*file.id));
  if (file.encryption) {
    const QPDFObjectHandle& dict = file.encryption->dictionary;
    if (dict.isIndirect()) {
      trailer.set("Encrypt", PdfRef{object_id_of(dict)});
    } else {
      // A dictionary that sits directly in the old trailer becomes an object of its own. It is
      // written without encryption, since a reader needs it to work out the key.
      const ObjectId id{highest + 1, 0};
      highest = id.num;
      offsets.push_back({id, base + bytes.size()});
      write_indirect_object(bytes, id, encrypt_dictionary(*file.encryption));
      trailer.set("Encrypt", PdfRef{id});
    }
  }
  // Objects not listed in this section are found by following this link.
  trailer.set("Prev", static_cast<std::int64_t>(file.xrefOffset));

  // Taken before anything of the section is written; startxref must point at its first byte.
  std::uint64_t section = base + bytes.size();
  if (!file.xrefStream) {
    std::ranges::stable_sort(offsets, {}, [](const OffsetEntry& e) { return e.id.num; });
    bytes += "xref\n";
    std::size_t at = 0;
    for (const auto& [first, count] : runs_of(offsets)) {
      bytes += fmt::format("{} {}\n", first, count);
      // Each entry must be exactly 20 bytes, so the space before the line feed belongs to it. The
      // index runs on across the runs.
      for (std::uint32_t i = 0; i < count; ++i, ++at)
        bytes += fmt::format("{:010} {:05} n \n", offsets[at].offset, offsets[at].id.gen);
    }
    trailer.set("Size", static_cast<std::int64_t>(highest) + 1);
    bytes += "trailer\n";
    serialize_pdf_object(bytes, trailer);
    bytes += '\n';
    out.maxObject = highest;
  } else {
    const ObjectId stream_id{highest + 1, 0};
    // The stream lists itself too, at the offset where the section starts.
    offsets.push_back({stream_id, section});
    std::ranges::stable_sort(offsets, {}, [](const OffsetEntry& e) { return e.id.num; });
    // Offsets past 4 GiB take eight bytes instead of four.
    const bool wide = std::ranges::any_of(offsets, [](const OffsetEntry& e) { return e.offset > 0xFFFFFFFFu; });
    const int offset_bytes = wide ? 8 : 4;
    PdfStream stream;
    stream.dict = trailer;
    stream.dict.set("Type", pdf_name("XRef"));
    stream.dict.set("Size", static_cast<std::int64_t>(stream_id.num) + 1);
    stream.dict.set("W", PdfArray{1, offset_bytes, 2});
    PdfArray index;
    for (const auto& [first, count] : runs_of(offsets)) {
      index.push_back(static_cast<std::int64_t>(first));
      index.push_back(static_cast<std::int64_t>(count));
    }
    stream.dict.set("Index", std::move(index));
    for (const OffsetEntry& e : offsets) {
      // Type 1 is an object in use that is not inside an object stream. Offset 1000, generation 0
      // gives 01 00 00 03 E8 00 00.
      stream.data += '\x01';
      append_big_endian(stream.data, e.offset, offset_bytes);
      append_big_endian(stream.data, e.id.gen, 2);
    }
    // Written without encryption, as the standard demands for cross-reference streams.
    write_indirect_object(bytes, stream_id, stream);
    out.maxObject = stream_id.num;
  }
  bytes += fmt::format("\nstartxref\n{}\n%%EOF\n", section);
  out.xrefOffset = section;
  return out;
}

}  // namespace velmo::markup
