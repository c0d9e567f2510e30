// The app's one recogniser, made on first use: Tesseract is not loaded at all
// unless the user asks for text recognition.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "velmo/ocr/recogniser.h"

namespace velmo::ocr {

class RecogniserSlot {
 public:
  using Make = std::function<std::unique_ptr<Recogniser>()>;

  // The recogniser, made by `make` the first time.
  Recogniser& get(const Make& make) {
    std::call_once(made_, [&] { recogniser_ = make(); });
    return *recogniser_;
  }

 private:
  std::once_flag made_;
  std::unique_ptr<Recogniser> recogniser_;
};

}  // namespace velmo::ocr
