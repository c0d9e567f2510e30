// The PDFium library, bound at run time: loaded with dlopen, every function of
// our table looked up by name, and initialised.
//
// PDFium is not thread-safe, and every instance in a process shares the one
// library. One thread (the engine thread) owns the instance and makes every
// PDFium call, through it and through the handles made from it; no other
// thread touches the library meanwhile.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "velmo/pdf/pdfium/pdfium_api.h"

namespace velmo::pdfium {

// One typed function pointer per PDFium function we call.
struct PdfiumApi {
#define PDFIUM_FUNCTION(ret, name, params) ret(*name) params = nullptr;
#include "velmo/pdf/pdfium/pdfium_functions.inc"
#undef PDFIUM_FUNCTION
};

// The file name of the library, in the install's pdfium folder and on the
// system's search path alike.
inline constexpr const char* kPdfiumLibraryName = "libpdfium.so";

// The folder the programs look in first: `pdfium/` beside the running program.
std::filesystem::path pdfium_folder_beside_program();

class Pdfium {
 public:
  // Loads `<folder>/libpdfium.so`; when that fails (missing file, broken
  // library or a missing function), `system_name` through the system's library
  // search. The error text names what was tried and why each attempt failed:
  // the loader's message, or the name of the first missing function.
  static std::expected<Pdfium, std::string> load(const std::filesystem::path& folder,
                                                 const std::string& system_name = kPdfiumLibraryName);

  Pdfium(Pdfium&& other) noexcept;
  Pdfium& operator=(Pdfium&& other) noexcept;
  Pdfium(const Pdfium&) = delete;
  Pdfium& operator=(const Pdfium&) = delete;
  ~Pdfium();

  // The function table. Its address stays the same for the instance's life,
  // moves included, so handles keep a pointer to it; every handle made from
  // this instance must be released before the instance goes.
  const PdfiumApi& api() const { return *api_; }
  const PdfiumApi* operator->() const { return api_.get(); }

  // The file actually loaded (the folder's library or the system name).
  const std::string& loaded_from() const { return loaded_from_; }

 private:
  Pdfium(void* library, std::unique_ptr<PdfiumApi> api, std::string loaded_from);
  void release();

  void* library_ = nullptr;
  std::unique_ptr<PdfiumApi> api_;
  std::string loaded_from_;
};

}  // namespace velmo::pdfium
