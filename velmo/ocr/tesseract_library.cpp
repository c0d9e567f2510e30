#include "velmo/ocr/tesseract_library.h"

#include "velmo/base/runtime_library.h"

namespace velmo::ocr {
namespace {

std::expected<TesseractApi, std::string> bind_tesseract() {
  auto library = base::RuntimeLibrary::open(kTesseractLibrary);
  if (!library) return std::unexpected(library.error());
  TesseractApi api;
  const char* missing = nullptr;
  library->bind("TessBaseAPICreate", api.create, missing);
  library->bind("TessBaseAPIDelete", api.destroy, missing);
  library->bind("TessBaseAPISetVariable", api.set_variable, missing);
  library->bind("TessBaseAPIInit2", api.init, missing);
  library->bind("TessBaseAPISetPageSegMode", api.set_page_seg_mode, missing);
  library->bind("TessBaseAPISetImage", api.set_image, missing);
  library->bind("TessBaseAPISetSourceResolution", api.set_source_resolution, missing);
  library->bind("TessBaseAPIRecognize", api.recognize, missing);
  library->bind("TessBaseAPIClear", api.clear, missing);
  library->bind("TessBaseAPIGetIterator", api.get_iterator, missing);
  library->bind("TessResultIteratorDelete", api.iterator_delete, missing);
  library->bind("TessResultIteratorNext", api.iterator_next, missing);
  library->bind("TessResultIteratorGetUTF8Text", api.iterator_text, missing);
  library->bind("TessResultIteratorGetPageIteratorConst", api.iterator_as_page, missing);
  library->bind("TessPageIteratorBoundingBox", api.page_bounding_box, missing);
  library->bind("TessDeleteText", api.delete_text, missing);
  if (missing) return std::unexpected(base::missing_function_text(*library, missing));
  const char* no_openmp = nullptr;  // optional: a build without OpenMP has none
  library->bind("omp_set_max_active_levels", api.omp_set_max_active_levels, no_openmp);
  return api;
}

}  // namespace

const std::expected<TesseractApi, std::string>& tesseract_api() {
  // Bound once and read-only after: the first caller waits for the load.
  static const std::expected<TesseractApi, std::string> api = bind_tesseract();
  return api;
}

}  // namespace velmo::ocr
