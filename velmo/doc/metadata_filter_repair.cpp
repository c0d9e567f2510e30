#include "velmo/doc/metadata_filter_repair.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include <fmt/format.h>
#include <qpdf/QPDF.hh>

#include "velmo/base/system_error.h"
#include "velmo/markup/parse/file_structure.h"
#include "velmo/markup/parse/file_tail.h"
#include "velmo/markup/parse/structure_facts.h"
#include "velmo/markup/pdfobj/deflated_bytes.h"
#include "velmo/markup/pdfobj/qpdf_convert.h"
#include "velmo/markup/write/update_xref.h"

namespace velmo::doc {

namespace {

using markup::ObjectId;
using markup::PdfObject;
using markup::PdfStream;

// How far past an object's start its "stream" keyword is looked for. PDFium
// writes a metadata dictionary in well under this.
constexpr std::size_t kDictionaryWindow = 4096;

std::string_view text_at(std::span<const std::uint8_t> file, std::uint64_t at, std::size_t length) {
  if (at >= file.size()) return {};
  return std::string_view(reinterpret_cast<const char*>(file.data()) + at,
                          std::min<std::uint64_t>(length, file.size() - at));
}

// A quick look at the object's bytes, so that libqpdf parses only the few
// objects that may be such a stream: a dictionary naming /Metadata and no
// /Filter, followed by stream data.
bool may_be_unfiltered_metadata(std::string_view object) {
  const std::size_t stream = object.find("stream");
  if (stream == std::string_view::npos) return false;
  const std::string_view dict = object.substr(0, stream);
  return dict.find("/Metadata") != std::string_view::npos && dict.find("/Filter") == std::string_view::npos &&
         dict.find("endobj") == std::string_view::npos;
}

// The inflated bytes, or none when they are not a whole deflate stream.
std::optional<std::string> inflated(std::string_view data) {
  auto out = markup::inflate_bytes(data);
  if (!out.whole) return std::nullopt;
  return std::move(out.bytes);
}

bool is_xmp_packet(std::string_view text) {
  for (std::string_view mark : {"<?xpacket", "<x:xmpmeta", "<rdf:RDF"})
    if (text.find(mark) != std::string_view::npos) return true;
  return false;
}

bool names(QPDFObjectHandle dict, const std::string& key, const std::string& name) {
  QPDFObjectHandle value = dict.getKey(key);
  return value.isName() && value.getName() == name;
}

// The stream's data as the file stores it, read past its "stream" keyword:
// PDFium writes such a packet unencrypted even in an encrypted file, so a
// decrypting reader would not see it.
std::optional<std::string_view> stored_data(std::string_view object, QPDFObjectHandle dict) {
  QPDFObjectHandle length = dict.getKey("/Length");
  if (!length.isInteger() || length.getIntValue() < 0) return std::nullopt;
  std::size_t at = object.find("stream");
  if (at == std::string_view::npos) return std::nullopt;
  at += 6;
  if (at < object.size() && object[at] == '\r') ++at;
  if (at < object.size() && object[at] == '\n') ++at;
  const auto size = static_cast<std::size_t>(length.getIntValue());
  if (at + size > object.size()) return std::nullopt;
  return object.substr(at, size);
}

// The stored data, when the object is a metadata stream that names no
// filter but holds a deflated XMP packet.
std::optional<std::string> deflated_packet(QPDFObjectHandle object, std::string_view from_object) {
  if (!object.isStream()) return std::nullopt;
  QPDFObjectHandle dict = object.getDict();
  if (!names(dict, "/Type", "/Metadata") || dict.hasKey("/Filter")) return std::nullopt;
  const auto data = stored_data(from_object, dict);
  if (!data || !markup::has_zlib_header(*data)) return std::nullopt;
  auto packet = inflated(*data);
  if (!packet || !is_xmp_packet(*packet)) return std::nullopt;
  return std::string(*data);
}

// The streams to restate, each with /FlateDecode and its stored bytes.
std::vector<std::pair<ObjectId, PdfObject>> repaired_streams(QPDF& qpdf, std::span<const std::uint8_t> file,
                                                             std::uint64_t header) {
  std::vector<std::pair<ObjectId, PdfObject>> objects;
  for (const auto& [og, entry] : qpdf.getXRefTable()) {
    // Streams are never inside object streams, so only entries of type 1 count.
    if (entry.getType() != 1) continue;
    const auto at = header + static_cast<std::uint64_t>(entry.getOffset());
    if (!may_be_unfiltered_metadata(text_at(file, at, kDictionaryWindow))) continue;
    QPDFObjectHandle object = qpdf.getObjectByObjGen(og);
    auto data = deflated_packet(object, text_at(file, at, file.size()));
    if (!data) continue;
    PdfObject restated = markup::from_qpdf(object);
    PdfStream* stream = restated.get<PdfStream>();
    if (!stream) continue;
    stream->dict.set("Filter", markup::pdf_name("FlateDecode"));
    stream->data = std::move(*data);
    objects.emplace_back(ObjectId{static_cast<std::uint32_t>(og.getObj()), static_cast<std::uint16_t>(og.getGen())},
                         std::move(restated));
  }
  return objects;
}

// A packet left in the clear by /EncryptMetadata false would be encrypted by
// the update writer, so such files are left as they are.
bool metadata_left_in_clear(QPDFObjectHandle trailer) {
  QPDFObjectHandle encrypt = trailer.getKey("/Encrypt");
  if (!encrypt.isDictionary()) return false;
  QPDFObjectHandle flag = encrypt.getKey("/EncryptMetadata");
  return flag.isBool() && !flag.getBoolValue();
}

std::expected<std::string, std::string> update_for(QPDF& qpdf, std::span<const std::uint8_t> file,
                                                   std::uint64_t header) {
  QPDFObjectHandle trailer = qpdf.getTrailer();
  if (metadata_left_in_clear(trailer) || !trailer.hasKey("/Root")) return std::string();
  auto objects = repaired_streams(qpdf, file, header);
  if (objects.empty()) return std::string();
  const auto last = markup::find_last_xref(file, header);
  if (!last) return std::string();

  markup::FileStructure structure;
  structure.encryption = markup::decryption_used(qpdf, trailer);
  if (trailer.hasKey("/Encrypt") && !structure.encryption) return std::string();
  structure.root = trailer.getKey("/Root");
  if (trailer.hasKey("/Info")) structure.info = trailer.getKey("/Info");
  if (trailer.hasKey("/ID")) structure.id = trailer.getKey("/ID");
  structure.headerOffset = header;
  structure.xrefOffset = last->offset;
  structure.xrefStream = last->stream;
  structure.maxObject = markup::highest_object(qpdf.getXRefTable(), trailer);

  const bool ends_line = !file.empty() && (file.back() == '\n' || file.back() == '\r');
  std::string out = ends_line ? "" : "\n";
  auto update = markup::write_update_objects(std::move(objects), structure, file.size() + out.size() - header);
  if (!update) return std::unexpected(update.error());
  out += update->bytes;
  return out;
}

// The file mapped for reading: libqpdf and the look at each object read
// only the pages they touch, however big the file.
class MappedFile {
 public:
  static std::expected<MappedFile, std::string> open(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::unexpected(files::system_error_text(errno));
    struct stat info{};
    if (::fstat(fd, &info) != 0) {
      const int error = errno;
      ::close(fd);
      return std::unexpected(files::system_error_text(error));
    }
    MappedFile mapped;
    mapped.size_ = static_cast<std::size_t>(info.st_size);
    if (mapped.size_ > 0) {
      void* data = ::mmap(nullptr, mapped.size_, PROT_READ, MAP_PRIVATE, fd, 0);
      if (data == MAP_FAILED) {
        const int error = errno;
        ::close(fd);
        return std::unexpected(files::system_error_text(error));
      }
      mapped.data_ = static_cast<const std::uint8_t*>(data);
    }
    ::close(fd);
    return mapped;
  }
  MappedFile(MappedFile&& other) noexcept : data_(std::exchange(other.data_, nullptr)), size_(other.size_) {}
  MappedFile& operator=(MappedFile&&) = delete;
  ~MappedFile() {
    if (data_) ::munmap(const_cast<std::uint8_t*>(data_), size_);
  }
  std::span<const std::uint8_t> bytes() const { return {data_, data_ ? size_ : 0}; }

 private:
  MappedFile() = default;
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

std::expected<void, std::string> append_and_flush(const std::filesystem::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::unexpected(files::system_error_text(errno));
  std::size_t done = 0;
  int error = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (!error && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && !error) error = errno;
  if (error) return std::unexpected(files::system_error_text(error));
  return {};
}

}  // namespace

std::expected<std::string, std::string> metadata_filter_update(std::span<const std::uint8_t> file,
                                                               const std::optional<std::string>& password) {
  const auto header = markup::find_pdf_header(file);
  if (!header) return std::string();
  try {
    QPDF qpdf;
    qpdf.setSuppressWarnings(true);
    qpdf.processMemoryFile("saved", reinterpret_cast<const char*>(file.data()), file.size(),
                           password ? password->c_str() : nullptr);
    // A table libqpdf had to rebuild gives no offsets to trust.
    if (qpdf.anyWarnings()) return std::string();
    return update_for(qpdf, file, *header);
  } catch (const std::exception&) {
    return std::string();
  }
}

std::expected<void, std::string> repair_metadata_filters(std::vector<std::uint8_t>& bytes,
                                                         const std::optional<std::string>& password) {
  auto update = metadata_filter_update(bytes, password);
  if (!update) return std::unexpected(update.error());
  bytes.insert(bytes.end(), update->begin(), update->end());
  return {};
}

std::expected<void, std::string> repair_metadata_filters(const std::filesystem::path& path,
                                                         const std::optional<std::string>& password) {
  std::string update;
  {
    auto mapped = MappedFile::open(path);
    if (!mapped) return std::unexpected(fmt::format("could not read {}: {}", path.string(), mapped.error()));
    auto made = metadata_filter_update(mapped->bytes(), password);
    if (!made) return std::unexpected(made.error());
    update = std::move(*made);
  }
  if (update.empty()) return {};
  if (auto appended = append_and_flush(path, update); !appended)
    return std::unexpected(fmt::format("could not write {}: {}", path.string(), appended.error()));
  return {};
}

}  // namespace velmo::doc
