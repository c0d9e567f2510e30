#include "velmo/markup/write/object_encryption.h"

#include <algorithm>
#include <array>
#include <memory>

#include <qpdf/QPDFCryptoProvider.hh>

namespace velmo::markup {

namespace {

using Bytes = std::string;

struct Cipher {
  std::shared_ptr<QPDFCryptoImpl> crypto;
  Bytes key;  // the object's key
  bool aes = false;
  bool identity = false;  // the Identity crypt filter: nothing changes

  Bytes rc4(const Bytes& data) const {
    Bytes out(data.size(), '\0');
    crypto->RC4_init(reinterpret_cast<const unsigned char*>(key.data()), static_cast<int>(key.size()));
    crypto->RC4_process(reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                        reinterpret_cast<unsigned char*>(out.data()));
    crypto->RC4_finalize();
    return out;
  }

  // CBC with a random first block and PKCS#5 padding, as the standard handler reads it.
  Bytes aes_cbc(const Bytes& data) const {
    constexpr std::size_t block = QPDFCryptoImpl::rijndael_buf_size;
    std::array<unsigned char, block> iv{};
    crypto->provideRandomData(iv.data(), iv.size());
    Bytes padded = data;
    const std::size_t pad = block - padded.size() % block;
    padded.append(pad, static_cast<char>(pad));
    Bytes out(reinterpret_cast<const char*>(iv.data()), iv.size());
    // The library chains the blocks itself, starting from `chain`.
    std::array<unsigned char, block> chain = iv;
    crypto->rijndael_init(true, reinterpret_cast<const unsigned char*>(key.data()), key.size(), true,
                          chain.data());
    std::array<unsigned char, block> in{}, enc{};
    for (std::size_t at = 0; at < padded.size(); at += block) {
      for (std::size_t i = 0; i < block; ++i) in[i] = static_cast<unsigned char>(padded[at + i]);
      crypto->rijndael_process(in.data(), enc.data());
      out.append(reinterpret_cast<const char*>(enc.data()), block);
    }
    crypto->rijndael_finalize();
    return out;
  }

  Bytes apply(const Bytes& data) const { return aes ? aes_cbc(data) : rc4(data); }
};

Bytes object_key(QPDFCryptoImpl& crypto, const FileEncryption& e, ObjectId id, bool aes) {
  if (e.V >= 5) return e.key;
  Bytes input = e.key;
  const std::uint32_t n = id.num;
  input += static_cast<char>(n & 0xFF);
  input += static_cast<char>((n >> 8) & 0xFF);
  input += static_cast<char>((n >> 16) & 0xFF);
  input += static_cast<char>(id.gen & 0xFF);
  input += static_cast<char>((id.gen >> 8) & 0xFF);
  if (aes) input += "sAlT";
  crypto.MD5_init();
  crypto.MD5_update(reinterpret_cast<const unsigned char*>(input.data()), input.size());
  crypto.MD5_finalize();
  unsigned char digest[16];
  crypto.MD5_digest(digest);
  return Bytes(reinterpret_cast<const char*>(digest), std::min<std::size_t>(e.key.size() + 5, 16));
}

// From version 4 on, strings or streams may go through the Identity filter
// and stay in clear: when StrF or StmF names it, and when it is missing or no
// name, as Identity is the default (which is how libqpdf reads them too).
bool identity_filter(const FileEncryption& e, const char* key) {
  if (e.V < 4) return false;
  QPDFObjectHandle dict = e.dictionary;
  if (!dict.isDictionary()) return false;
  QPDFObjectHandle name = dict.getKey(key);
  return !name.isName() || name.getName() == "/Identity";
}

PdfObject encrypt_value(const Cipher& strings, const Cipher& streams, const PdfObject& v) {
  if (const auto* s = v.get<PdfString>())
    return strings.identity ? v : PdfString{strings.apply(s->bytes), s->hex};
  if (const auto* a = v.get<PdfArray>()) {
    PdfArray out;
    out.reserve(a->size());
    for (const PdfObject& e : *a) out.push_back(encrypt_value(strings, streams, e));
    return out;
  }
  if (const auto* d = v.get<PdfDict>()) {
    PdfDict out;
    for (const auto& [k, e] : d->entries) out.entries.emplace_back(k, encrypt_value(strings, streams, e));
    return out;
  }
  if (const auto* st = v.get<PdfStream>()) {
    PdfStream out;
    out.dict = std::get<PdfDict>(encrypt_value(strings, streams, st->dict).value);
    out.data = streams.identity ? st->data : streams.apply(st->data);
    return out;
  }
  return v;
}

}  // namespace

std::expected<PdfObject, std::string> encrypt_object(const FileEncryption& e, ObjectId id,
                                                     const PdfObject& object) {
  try {
    auto crypto = QPDFCryptoProvider::getImpl();
    if (e.key.empty()) return std::unexpected("could not encrypt: the file key is unknown");
    // The new objects are written the way the reader decrypted the file's own.
    const Cipher strings{crypto, object_key(*crypto, e, id, e.stringsAes), e.stringsAes,
                         e.stringsClear || identity_filter(e, "/StrF")};
    const Cipher streams{crypto, object_key(*crypto, e, id, e.streamsAes), e.streamsAes,
                         e.streamsClear || identity_filter(e, "/StmF")};
    return encrypt_value(strings, streams, object);
  } catch (const std::exception& ex) {
    return std::unexpected(std::string("could not encrypt: ") + ex.what());
  }
}

}  // namespace velmo::markup
