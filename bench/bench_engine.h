// The engine a benchmark runs on, with PDFium from the build folder.
#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "velmo/pdf/engine.h"

namespace velmo::bench {

// Started on the first call, with that call's undo folder and compare
// functions; later calls get the same engine. Kept until the process ends:
// letting the handle go at exit would have the engine thread tear PDFium down
// while the process is already exiting.
inline pdf::EngineHandle& bench_engine(const std::filesystem::path& undo_folder, pdf::CompareFunctions compare = {}) {
  static pdf::EngineHandle* handle = [&] {
    auto started =
        pdf::start_engine({std::filesystem::path(BENCH_BUILD_DIR) / "pdfium", undo_folder, std::move(compare)});
    if (!started) throw std::runtime_error(started.error());
    return new std::shared_ptr<pdf::EngineHandle>(*started);
  }()->get();
  return *handle;
}

}  // namespace velmo::bench
