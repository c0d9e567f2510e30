// The records that hold objects of a loaded PDF file: what the incremental
// writer appends an update to, each page's entries, the annotation
// dictionaries markups keep, and the state of one write.
//
// Objects are libqpdf handles. References inside them resolve through the
// file they were read from, so every holder keeps that file alive.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "velmo/markup/parse/file_records.h"
#include "velmo/markup/pdfobj/pdf_object.h"

namespace velmo::markup {

// A file loaded by libqpdf over bytes it shares (libqpdf reads them in place,
// so they are declared first and outlive the reader).
struct LoadedPdf {
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
  QPDF qpdf;
};

// The annotation dictionary a markup keeps (`AnnotOrigin::dictionary`).
// `file` is none for a dictionary the writer built with no file behind it.
struct AnnotDictionary {
  std::shared_ptr<LoadedPdf> file;
  QPDFObjectHandle dict;
  // The dictionary exactly as the writer wrote it, for the next write: its
  // references to objects of that update (its appearance) name nothing in
  // `file`, so libqpdf's copy in `dict` leaves them out.
  std::optional<PdfDict> written;
};

// The standard security handler as the reader decrypted the file; the writer
// encrypts the objects of an update with the same key.
struct FileEncryption {
  QPDFObjectHandle dictionary;  // the trailer's Encrypt dictionary
  int V = 0;
  int R = 0;
  std::int32_t P = 0;  // permission bits
  std::string key;     // the file encryption key
  bool stringsAes = false;
  bool streamsAes = false;
  // Left in clear, as the reader took them (from version 4 on: an Identity
  // filter, or one whose method it found to be none).
  bool stringsClear = false;
  bool streamsClear = false;
};

struct PageRec {
  QPDFObjectHandle page;                    // copy of the page dictionary
  std::vector<QPDFObjectHandle> annots;     // elements of Annots as written
  std::vector<QPDFObjectHandle> viewports;  // elements of VP, resolved
  ObjectId object;
  bool annotsIndirect = false;
  ObjectId annotsObject;  // the reference when annotsIndirect
  // A page object the tree lists more than once is a page of its own at
  // each later listing: libqpdf made a copy there, which the file does not
  // hold yet, so the writer adds it and the tree nodes that list it.
  bool notInFile = false;
};

// A page-tree node whose Kids name a page copy, as libqpdf now holds it: the
// node's dictionary, or its Kids array when that is an object of its own.
struct ListingNode {
  ObjectId object;
  QPDFObjectHandle value;
};

struct FileStructure {
  std::shared_ptr<LoadedPdf> file;  // every object below belongs to it
  std::optional<FileEncryption> encryption;  // none when the reader did not decrypt
  QPDFObjectHandle root;
  std::optional<QPDFObjectHandle> info;
  std::optional<QPDFObjectHandle> id;
  std::vector<PageRec> pages;
  std::vector<ListingNode> copyListings;  // empty unless a page is notInFile
  std::optional<std::pair<ObjectId, QPDFObjectHandle>> catalog;
  std::uint64_t headerOffset = 0;  // of "%PDF-"; every offset counts from here
  std::uint64_t xrefOffset = 0;    // after "startxref"; 0 when the reader rebuilt it
  std::uint32_t maxObject = 0;
  bool xrefStream = false;
};

// The state of one write. Its objects are our own values: libqpdf
// dictionaries sort their keys, and an update's bytes follow a fixed order.
struct WriterContext {
  std::vector<std::pair<ObjectId, PdfObject>> objects;  // in the order made
  std::string writeTime;
  std::shared_ptr<const FileStructure> structure;
  std::uint32_t nextObject = 1;
  bool noPrivate = false;
  // Kept per write by the annotation and appearance builders.
  std::vector<std::pair<std::string, ObjectId>> fonts;
  std::optional<ObjectId> emptyAppearance;

  explicit WriterContext(std::shared_ptr<const FileStructure> file_structure)
      : structure(std::move(file_structure)),
        nextObject(structure ? structure->maxObject + 1 : 1) {}
  ObjectId take_object() { return ObjectId{nextObject++, 0}; }
};

}  // namespace velmo::markup
