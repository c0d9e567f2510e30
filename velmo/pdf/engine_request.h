// The requests the engine thread serves, and their replies. The kind number of
// a request is its position in `EngineRequest` (the order below is fixed).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "velmo/pdf/oneshot.h"
#include "velmo/pdf/page_entry.h"
#include "velmo/pdf/pdfium/pdfium_library.h"
#include "velmo/pdf/region.h"
#include "velmo/pdf/render_state.h"

namespace velmo::pdf {

struct EngineDoc;


// A document id as the commands carry it (unsigned 32-bit); the engine's own
// ids are positive signed 32-bit values, so anything above that range names
// no document.
using DocId = std::uint32_t;
using Bytes = std::vector<std::uint8_t>;

struct OpenAnswer {
  std::int32_t id = 0;
  std::vector<PageEntry> pages;
  bool encrypted = false;
  std::optional<std::string> guard;
  double open_ms = 0;
};

struct OutlineEntry {
  std::string title;
  std::optional<std::uint32_t> page;
  std::uint32_t depth = 0;

  bool operator==(const OutlineEntry&) const = default;
};

// The vector comparison's answer: changed regions [x, y, w, h] in points.
struct CompareChangesResult {
  std::vector<std::array<float, 4>> regions;
  bool raster_only = false;
};

// (page index, new revision) for every page whose look changed.
using RevisionChanges = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

using DocJob = std::move_only_function<void(EngineResult<EngineDoc*>)>;
using TwoDocJob = std::move_only_function<void(EngineResult<std::pair<EngineDoc*, EngineDoc*>>)>;
// Jobs on the engine itself get only the library: they load and close their
// own temporary documents and never see the open ones.
using EngineJob = std::move_only_function<void(const pdfium::Pdfium&)>;

namespace request {

struct Open {
  std::string path;
  std::optional<std::string> password;
  ReplySender<OpenAnswer> reply;
};
struct Close {
  DocId doc = 0;
};
// What a render carries from the command to the engine; the sequence and the
// moment it was issued let the engine skip renders that newer ones replaced.
struct RenderAsk {
  DocId doc = 0;
  std::uint64_t page = 0;
  Region region;
  RenderKind kind = RenderKind::Main;
  std::uint64_t sequence = 0;
  Instant issued;
};
struct Render {
  RenderAsk ask;
  ReplySender<Bytes> reply;
};
struct PageVectors {
  DocId doc = 0;
  std::uint64_t page = 0;
  ReplySender<std::vector<float>> reply;
};
struct PageWords {
  DocId doc = 0;
  std::uint64_t page = 0;
  ReplySender<std::vector<float>> reply;
};
struct Outline {
  DocId doc = 0;
  ReplySender<std::vector<OutlineEntry>> reply;
};
struct MarkupsLoaded {
  DocId doc = 0;
  std::vector<std::vector<std::uint32_t>> lists;
  ReplySender<RevisionChanges> reply;
};
struct Overlay {
  Region region;
  DocId doc = 0;
  std::uint64_t page = 0;
  DocId prev_doc = 0;
  std::uint64_t prev_page = 0;
  ReplySender<Bytes> reply;
};
struct VectorDiff {
  DocId doc = 0;
  std::uint64_t page = 0;
  DocId prev_doc = 0;
  std::uint64_t prev_page = 0;
  ReplySender<CompareChangesResult> reply;
};
struct WithDoc {
  DocId doc = 0;
  DocJob job;
};
struct WithTwoDocs {
  DocId first = 0;
  DocId second = 0;
  TwoDocJob job;
};
struct WithEngine {
  EngineJob job;
};

}  // namespace request

using EngineRequest =
    std::variant<request::Open, request::Close, request::Render, request::PageVectors, request::PageWords,
                 request::Outline, request::MarkupsLoaded, request::Overlay, request::VectorDiff,
                 request::WithDoc, request::WithTwoDocs, request::WithEngine>;

}  // namespace velmo::pdf
