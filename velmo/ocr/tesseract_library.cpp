/*
 * Opens Tesseract's shared library at run time and fills a table of its C functions for the whole
 * process to share. A failure to open or bind it is kept in the same static value as a success, so
 * later callers get the same error and no second load is tried.
 */
#include "velmo/ocr/tesseract_library.h"

#include "velmo/base/runtime_library.h"

namespace velmo::ocr {
namespace {

std::expected<TesseractApi, std::string> bind_tesseract() {
  using std::pair;
  using Api = TesseractApi;
  auto library = base::RuntimeLibrary::open(kTesseractLibrary);
  if (!library) return std::unexpected(library.error());
  auto api = base::bind_table<Api>(
      *library, pair{"TessBaseAPICreate", &Api::create}, pair{"TessBaseAPIDelete", &Api::destroy},
      pair{"TessBaseAPISetVariable", &Api::set_variable}, pair{"TessBaseAPIInit2", &Api::init},
      pair{"TessBaseAPISetPageSegMode", &Api::set_page_seg_mode}, pair{"TessBaseAPISetImage", &Api::set_image},
      pair{"TessBaseAPISetSourceResolution", &Api::set_source_resolution},
      pair{"TessBaseAPIRecognize", &Api::recognize}, pair{"TessBaseAPIClear", &Api::clear},
      pair{"TessBaseAPIGetIterator", &Api::get_iterator}, pair{"TessResultIteratorDelete", &Api::iterator_delete},
      pair{"TessResultIteratorNext", &Api::iterator_next},
      pair{"TessResultIteratorGetUTF8Text", &Api::iterator_text},
      pair{"TessResultIteratorGetPageIteratorConst", &Api::iterator_as_page},
      pair{"TessPageIteratorBoundingBox", &Api::page_bounding_box}, pair{"TessDeleteText", &Api::delete_text});
  const char* no_openmp = nullptr;  // optional: a build without OpenMP has none
  // Bound apart from the table so that a missing symbol here leaves the table usable, and only
  // after the table is there, since the pointer is stored in it.
  if (api) library->bind("omp_set_max_active_levels", api->omp_set_max_active_levels, no_openmp);
  return api;
}

}  // namespace

// The reference stays good between calls, so an engine's deleter can keep a pointer to the table.
const std::expected<TesseractApi, std::string>& tesseract_api() {
  // Bound once and read-only after: the first caller waits for the load.
  static const std::expected<TesseractApi, std::string> api = bind_tesseract();
  return api;
}

}  // namespace velmo::ocr
