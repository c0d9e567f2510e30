#include "velmo/markup/parse/appearance_fill.h"

#include <string>
#include <utility>

namespace velmo::markup {
namespace {

// The fill colour of the graphics state; none in a colour space other than
// DeviceGray, DeviceRGB and DeviceCMYK.
using FillColor = std::optional<std::vector<double>>;

std::size_t components_of(const std::string& space) {
  if (space == "/DeviceGray") return 1;
  if (space == "/DeviceRGB") return 3;
  if (space == "/DeviceCMYK") return 4;
  return 0;
}

bool is_fill_operator(const std::string& op) {
  return op == "f" || op == "F" || op == "f*" || op == "B" || op == "B*" || op == "b" || op == "b*";
}

// Follows the fill colour through the content until the first path is filled.
class FirstFill : public QPDFObjectHandle::ParserCallbacks {
 public:
  void handleObject(QPDFObjectHandle object) override {
    if (!object.isOperator()) {
      operands_.push_back(object);
      return;
    }
    operate(object.getOperatorValue());
    operands_.clear();
  }
  void handleEOF() override {}

  std::optional<std::vector<double>> found() const { return found_; }

 private:
  struct State {
    FillColor color = std::vector<double>{0};  // black, the initial fill colour
    std::size_t components = 1;
  };

  // Every operand a number: their values; else none.
  std::optional<std::vector<double>> numbers() const {
    std::vector<double> values;
    for (QPDFObjectHandle o : operands_) {
      if (!o.isNumber()) return std::nullopt;
      values.push_back(o.getNumericValue());
    }
    return values;
  }

  void set_color(std::size_t components, bool known_space) {
    auto values = numbers();
    if (!known_space || !values || values->size() != components) {
      state_.color = std::nullopt;
      return;
    }
    state_.color = std::move(*values);
  }

  // g, rg and k: the device space of that many components and its colour.
  void set_device_color(std::size_t components) {
    state_.components = components;
    set_color(components, true);
  }

  void operate(const std::string& op) {
    if (op == "q") {
      saved_.push_back(state_);
    } else if (op == "Q") {
      if (saved_.empty()) return;
      state_ = saved_.back();
      saved_.pop_back();
    } else if (op == "g") {
      set_device_color(1);
    } else if (op == "rg") {
      set_device_color(3);
    } else if (op == "k") {
      set_device_color(4);
    } else if (op == "cs") {
      QPDFObjectHandle space = operands_.empty() ? QPDFObjectHandle::newNull() : operands_.front();
      const std::size_t n = operands_.size() == 1 && space.isName() ? components_of(space.getName()) : 0;
      state_.components = n;
      // A new space starts at black: 0 in gray and RGB, 0 0 0 1 in CMYK.
      state_.color = n == 0 ? FillColor{} : FillColor{std::vector<double>(n, 0.0)};
      if (n == 4) state_.color->back() = 1;
    } else if (op == "sc" || op == "scn") {
      set_color(state_.components, state_.components != 0);
    } else if (is_fill_operator(op)) {
      found_ = state_.color;
      terminateParsing();
    }
  }

  std::vector<QPDFObjectHandle> operands_;
  State state_;
  std::vector<State> saved_;
  FillColor found_;
};

// The normal appearance: the stream itself, or the one its state names.
std::optional<QPDFObjectHandle> normal_appearance(QPDFObjectHandle annot) {
  QPDFObjectHandle ap = annot.getKey("/AP");
  if (!ap.isDictionary()) return std::nullopt;
  QPDFObjectHandle normal = ap.getKey("/N");
  if (normal.isStream()) return normal;
  if (!normal.isDictionary()) return std::nullopt;
  QPDFObjectHandle state = annot.getKey("/AS");
  if (!state.isName()) return std::nullopt;
  QPDFObjectHandle chosen = normal.getKey(state.getName());
  if (!chosen.isStream()) return std::nullopt;
  return chosen;
}

}  // namespace

std::optional<std::vector<double>> appearance_fill_components(QPDFObjectHandle annot) {
  try {
    if (!annot.isDictionary()) return std::nullopt;
    auto stream = normal_appearance(annot);
    if (!stream) return std::nullopt;
    FirstFill fill;
    stream->parseAsContents(&fill);
    return fill.found();
  } catch (const std::exception&) {
    // An appearance that cannot be read tells no colour.
    return std::nullopt;
  }
}

}  // namespace velmo::markup
