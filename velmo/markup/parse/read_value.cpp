/*
 * Answers questions about a value that is an explicit null, a libqpdf handle or a node of scanned
 * objects. The typed getters rule out the null first, pass the question to the handle when nothing
 * was scanned, and otherwise read the node that target() arrives at. A reference to an object that
 * was not scanned makes that last step throw NeedsLibqpdf, so callers must expect it even from
 * isNull() and hasKey().
 */
#include "velmo/markup/parse/read_value.h"

namespace velmo::markup {

using Kind = ScannedNode::Kind;

// The node must be a reference: its integer field is then the object number, which the scanner
// keeps within 1 to 0x7FFFFFFF, so the cast loses nothing. One step is enough, because a scanned
// object is a dictionary at its top and never another reference.
std::uint32_t ReadValue::follow() const {
  const ScannedNode& n = node();
  const auto named = scanned_->object(ObjectId{static_cast<std::uint32_t>(n.integer), n.gen});
  if (!named) throw NeedsLibqpdf{};
  return *named;
}

bool ReadValue::isNull() const {
  if (is_null_) return true;
  if (scanned_) {
    target();  // a reference to an object that was not scanned might be null
    // The scanner refuses an object that holds the null keyword, so a scanned value whose target
    // is known is not null.
    return false;
  }
  return handle_.isNull();
}

bool ReadValue::isStream() const {
  if (is_null_) return false;
  if (scanned_) {
    target();  // a reference to an object that was not scanned might be null
    // A stream's dictionary is not followed directly by endobj, which the scanner insists on, so
    // no stream is among the scanned objects.
    return false;
  }
  return handle_.isStream();
}

ReadValue ReadValue::getKey(const std::string& key) const {
  if (is_null_) return null();
  if (!scanned_) return ReadValue(handle_.getKey(key));
  const std::uint32_t dict = target();
  if (scanned_->node(dict).kind != Kind::dictionary || key.empty()) return null();
  // Scanned keys are kept without their slash, so "/Rect" is looked up as "Rect". The empty key
  // was turned away above because substr(1) would throw on it.
  const auto found = scanned_->find(dict, std::string_view(key).substr(1));
  return found ? ReadValue(*scanned_, *found) : null();
}

// libqpdf does not count a key whose value is null, so a reference is followed.
bool ReadValue::hasKey(const std::string& key) const {
  if (is_null_) return false;
  if (!scanned_) return handle_.hasKey(key);
  const ReadValue value = getKey(key);
  return !value.isNull();
}

// Values of the wrong type read as libqpdf reads them: empty, zero, false.
std::string ReadValue::getName() const {
  if (is_null_) return {};
  if (!scanned_) return handle_.getName();
  const ScannedNode& n = target_node();
  return n.kind == Kind::name ? "/" + std::string(scanned_->text(n)) : std::string();
}

std::string ReadValue::getStringValue() const {
  if (is_null_) return {};
  if (!scanned_) return handle_.getStringValue();
  const ScannedNode& n = target_node();
  return n.kind == Kind::string ? std::string(scanned_->text(n)) : std::string();
}

long long ReadValue::getIntValue() const {
  if (is_null_) return 0;
  if (!scanned_) return handle_.getIntValue();
  const ScannedNode& n = target_node();
  // A real is not rounded: 2.5 gives 0 here, while getNumericValue() takes both kinds.
  return n.kind == Kind::integer ? n.integer : 0;
}

double ReadValue::getNumericValue() const {
  if (is_null_) return 0;
  if (!scanned_) return handle_.getNumericValue();
  const ScannedNode& n = target_node();
  if (n.kind == Kind::integer) return static_cast<double>(n.integer);
  return n.kind == Kind::real ? n.real : 0;
}

bool ReadValue::getBoolValue() const {
  if (is_null_) return false;
  if (!scanned_) return handle_.getBoolValue();
  const ScannedNode& n = target_node();
  return n.kind == Kind::boolean && n.flag;
}

int ReadValue::getArrayNItems() const {
  if (is_null_) return 0;
  if (!scanned_) return handle_.getArrayNItems();
  const ScannedNode& n = target_node();
  return n.kind == Kind::array ? static_cast<int>(n.size) : 0;
}

ReadValue ReadValue::getArrayItem(int index) const {
  if (is_null_) return null();
  if (!scanned_) return ReadValue(handle_.getArrayItem(index));
  const std::uint32_t array = target();
  const ScannedNode& n = scanned_->node(array);
  // Both ends are checked before item() is asked: index 3 of a three-item array gives null, and so
  // does -1.
  if (n.kind != Kind::array || index < 0 || static_cast<std::uint32_t>(index) >= n.size) return null();
  return ReadValue(*scanned_, scanned_->item(array, static_cast<std::uint32_t>(index)));
}

QPDFObjGen ReadValue::getObjGen() const {
  if (is_null_) return {};
  if (!scanned_) return handle_.getObjGen();
  // Uses node() and not target(), since following the reference would lose the very number and
  // generation asked for. A direct value gives the default QPDFObjGen.
  const ScannedNode& n = node();
  if (n.kind != Kind::reference) return {};
  return QPDFObjGen(static_cast<int>(n.integer), n.gen);
}

QPDFObjectHandle ReadValue::qpdf() const {
  // A scanned value has no handle to give, so this throws and the caller falls back to libqpdf.
  if (scanned_) throw NeedsLibqpdf{};
  if (is_null_) return QPDFObjectHandle::newNull();
  return handle_;
}

}  // namespace velmo::markup
