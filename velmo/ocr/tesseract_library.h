// Tesseract, bound at its first use through its C interface: most sessions
// never read text from a picture, and Tesseract with its picture library and
// OpenMP is the largest part of the program's start-up link.
#pragma once

#include <tesseract/capi.h>

#include <expected>
#include <string>

namespace velmo::ocr {

// The functions the recogniser calls, typed from Tesseract's own declarations.
struct TesseractApi {
  decltype(&::TessBaseAPICreate) create = nullptr;
  decltype(&::TessBaseAPIDelete) destroy = nullptr;
  decltype(&::TessBaseAPISetVariable) set_variable = nullptr;
  decltype(&::TessBaseAPIInit2) init = nullptr;
  decltype(&::TessBaseAPISetPageSegMode) set_page_seg_mode = nullptr;
  decltype(&::TessBaseAPISetImage) set_image = nullptr;
  decltype(&::TessBaseAPISetSourceResolution) set_source_resolution = nullptr;
  decltype(&::TessBaseAPIRecognize) recognize = nullptr;
  decltype(&::TessBaseAPIClear) clear = nullptr;
  decltype(&::TessBaseAPIGetIterator) get_iterator = nullptr;
  decltype(&::TessResultIteratorDelete) iterator_delete = nullptr;
  decltype(&::TessResultIteratorNext) iterator_next = nullptr;
  decltype(&::TessResultIteratorGetUTF8Text) iterator_text = nullptr;
  decltype(&::TessResultIteratorGetPageIteratorConst) iterator_as_page = nullptr;
  decltype(&::TessPageIteratorBoundingBox) page_bounding_box = nullptr;
  decltype(&::TessDeleteText) delete_text = nullptr;
  // OpenMP's, from the runtime Tesseract brings; null when it brings none.
  void (*omp_set_max_active_levels)(int) = nullptr;
};

// The library's soname: the ABI this table was written against.
inline constexpr const char* kTesseractLibrary = "libtesseract.so.5";

// The bound table, loaded on the first call (from any thread) and kept; the
// error says why the library could not be loaded or bound.
const std::expected<TesseractApi, std::string>& tesseract_api();

}  // namespace velmo::ocr
