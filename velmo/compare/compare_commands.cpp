/*
 * Turns each comparison command into an engine request and blocks until its reply arrives. Overlay
 * and change requests name their pages and are answered by the engine, which gets the algorithms
 * through compare_functions; the text comparison instead sends a callback that works on both open
 * documents. Errors pass through unchanged, and JSON is built only from a successful result.
 */
#include "velmo/compare/compare_commands.h"

#include "velmo/compare/compare_json.h"
#include "velmo/compare/overlay_diff.h"
#include "velmo/compare/overlay_renders.h"
#include "velmo/compare/text_compare.h"
#include "velmo/compare/vector_diff.h"
#include "velmo/pdf/engine_doc.h"
#include "velmo/pdf/region.h"

namespace velmo::compare {
namespace {

// The renders and the viewer's pictures travel on the first queue, the
// longer comparisons on the second.
constexpr int kFirstQueue = 0;
constexpr int kSecondQueue = 1;

// The pixels go straight in behind the image header, saving a copy. With a zero width or height
// the diff writes nothing and the buffer stays as make_image_buffer returned it.
Bytes overlay_bytes(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t w, std::uint32_t h) {
  Bytes out = pdf::make_image_buffer(w, h);
  overlay_diff_into(a, b, w, h, out.data() + pdf::kImageHeaderSize);
  return out;
}

// The order matters: words of the earlier document go first into diff_words, and the first
// extraction that fails ends the comparison.
std::expected<TextCompareResult, std::string> compare_docs(pdf::EngineDoc& before, pdf::EngineDoc& now) {
  auto words_a = extract_doc_words(before);
  if (!words_a) return std::unexpected(words_a.error());
  auto words_b = extract_doc_words(now);
  if (!words_b) return std::unexpected(words_b.error());
  return diff_words(*words_a, *words_b);
}

}  // namespace

pdf::CompareFunctions compare_functions() {
  return pdf::CompareFunctions{overlay_bytes, vector_diff, overlay_of_renders};
}

std::expected<Bytes, std::string> render_overlay(pdf::EngineHandle& engine, DocId doc, std::uint64_t page,
                                                 DocId prev_doc, std::uint64_t prev_page, const pdf::Region& region) {
  return engine.call<Bytes>(
      [&](pdf::ReplySender<Bytes> reply) {
        return pdf::EngineRequest(pdf::request::Overlay{region, doc, page, prev_doc, prev_page, std::move(reply)});
      },
      kFirstQueue);
}

std::expected<std::string, std::string> compare_changes(pdf::EngineHandle& engine, DocId doc, std::uint64_t page,
                                                        DocId prev_doc, std::uint64_t prev_page) {
  auto result = engine.call<pdf::CompareChangesResult>(
      [&](pdf::ReplySender<pdf::CompareChangesResult> reply) {
        return pdf::EngineRequest(pdf::request::VectorDiff{doc, page, prev_doc, prev_page, std::move(reply)});
      },
      kSecondQueue);
  if (!result) return std::unexpected(result.error());
  return compare_changes_json(*result);
}

std::expected<std::string, std::string> compare_text(pdf::EngineHandle& engine, DocId doc, DocId prev_doc) {
  auto result = engine.call<TextCompareResult>(
      [&](pdf::ReplySender<TextCompareResult> reply) {
        // prev_doc is listed first, so docs->first is the earlier document and docs->second the
        // current one. The comparison runs inside the callback, where the two document pointers
        // are at hand, and only its finished result is sent to the waiting caller.
        return pdf::EngineRequest(pdf::request::WithTwoDocs{
            prev_doc, doc,
            [reply = std::move(reply)](pdf::EngineResult<std::pair<pdf::EngineDoc*, pdf::EngineDoc*>> docs) mutable {
              // A failed lookup must still be answered, since the caller is waiting on this reply.
              if (!docs) return pdf::send_reply(reply, std::unexpected(docs.error()));
              pdf::send_reply(reply, compare_docs(*docs->first, *docs->second));
            }});
      },
      kSecondQueue);
  if (!result) return std::unexpected(result.error());
  return text_compare_json(*result);
}

}  // namespace velmo::compare
