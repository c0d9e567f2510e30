// A value the markup reader reads: a libqpdf object, or a value of an object
// scanned straight from the file's bytes (scanned_object.h). Its members are
// named and behave as libqpdf's, so the readers read both the same way.
#pragma once

#include <cstdint>
#include <string>

#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "velmo/markup/parse/scanned_object.h"

namespace velmo::markup {

// Thrown when a scanned value would have to follow a reference to an object
// that was not scanned, which only libqpdf can do: the reader then reads that
// annotation through libqpdf.
struct NeedsLibqpdf {};

class ReadValue {
 public:
  ReadValue(QPDFObjectHandle handle) : handle_(std::move(handle)) {}
  // A node of scanned objects.
  ReadValue(const ScannedObjects& objects, std::uint32_t node) : scanned_(&objects), node_(node) {}
  static ReadValue null() { return ReadValue(); }

  // The readers ask these many times per annotation, hence inline.
  bool isInitialized() const { return scanned_ || is_null_ || handle_.isInitialized(); }
  bool isNull() const;
  bool isIndirect() const {
    if (scanned_) return node().kind == ScannedNode::Kind::reference;
    return !is_null_ && handle_.isIndirect();
  }
  bool isDictionary() const { return is(ScannedNode::Kind::dictionary, &QPDFObjectHandle::isDictionary); }
  bool isStream() const;
  bool isArray() const { return is(ScannedNode::Kind::array, &QPDFObjectHandle::isArray); }
  bool isName() const { return is(ScannedNode::Kind::name, &QPDFObjectHandle::isName); }
  bool isString() const { return is(ScannedNode::Kind::string, &QPDFObjectHandle::isString); }
  bool isInteger() const { return is(ScannedNode::Kind::integer, &QPDFObjectHandle::isInteger); }
  bool isReal() const { return is(ScannedNode::Kind::real, &QPDFObjectHandle::isReal); }
  bool isNumber() const { return isInteger() || isReal(); }
  bool isBool() const { return is(ScannedNode::Kind::boolean, &QPDFObjectHandle::isBool); }

  ReadValue getKey(const std::string& key) const;  // key with its slash
  bool hasKey(const std::string& key) const;
  std::string getName() const;  // with its slash
  std::string getStringValue() const;
  long long getIntValue() const;
  double getNumericValue() const;
  bool getBoolValue() const;
  int getArrayNItems() const;
  ReadValue getArrayItem(int index) const;
  QPDFObjGen getObjGen() const;

  bool isScanned() const { return scanned_ != nullptr; }
  // The libqpdf object, for what only libqpdf reads (content streams).
  QPDFObjectHandle qpdf() const;

  // The items of an array, for range loops; none for anything else.
  class Items;
  Items aitems() const;

 private:
  ReadValue() : is_null_(true) {}
  const ScannedNode& node() const { return scanned_->node(node_); }
  // The scanned node, a reference followed to the object it names.
  std::uint32_t target() const { return node().kind == ScannedNode::Kind::reference ? follow() : node_; }
  std::uint32_t follow() const;
  const ScannedNode& target_node() const { return scanned_->node(target()); }
  bool is(ScannedNode::Kind kind, bool (QPDFObjectHandle::*qpdf_is)()) const {
    if (scanned_) return target_node().kind == kind;
    return !is_null_ && (handle_.*qpdf_is)();
  }

  mutable QPDFObjectHandle handle_;  // libqpdf reads through non-const handles
  const ScannedObjects* scanned_ = nullptr;
  std::uint32_t node_ = 0;
  bool is_null_ = false;
};

class ReadValue::Items {
 public:
  class Iterator {
   public:
    Iterator(const ReadValue* array, int at) : array_(array), at_(at) {}
    ReadValue operator*() const { return array_->getArrayItem(at_); }
    Iterator& operator++() {
      ++at_;
      return *this;
    }
    bool operator!=(const Iterator& other) const { return at_ != other.at_; }

   private:
    const ReadValue* array_;
    int at_;
  };
  explicit Items(ReadValue array) : array_(std::move(array)), size_(array_.getArrayNItems()) {}
  Iterator begin() const { return {&array_, 0}; }
  Iterator end() const { return {&array_, size_}; }

 private:
  ReadValue array_;  // a copy: the loop may range over a temporary's items
  int size_;
};

inline ReadValue::Items ReadValue::aitems() const { return Items(*this); }

}  // namespace velmo::markup
