/*
 * Merges scratch content into a page by running content streams through qpdf token filters.
 * put_around moves the two layers in, one after the other, into the same resources dictionary, so
 * the second layer avoids the names the first one took. It then measures the q/Q balance of the
 * page's own content and adds one stream before and one after it.
 */
#include "velmo/doc/around_content.h"

#include <algorithm>
#include <map>

#include <qpdf/Pl_String.hh>
#include <qpdf/QPDF.hh>

namespace velmo::doc {
namespace {

// Follows the running q/Q depth and its lowest point, and passes no token on. For "Q q q" the
// depth goes -1, 0, 1 with the lowest at -1, which gives 1 excess pop and 2 states open at the
// end.
class StateCounter : public QPDFObjectHandle::TokenFilter {
 public:
  void handleToken(QPDFTokenizer::Token const& token) override {
    if (token.getType() != QPDFTokenizer::tt_word) return;
    if (token.getValue() == "q") ++depth_;
    else if (token.getValue() == "Q") lowest_ = std::min(lowest_, --depth_);
  }
  StateDepth depth() const { return {-lowest_, depth_ - lowest_}; }

 private:
  int depth_ = 0, lowest_ = 0;
};

// Replaces each name token found in the map and passes the other tokens through unchanged. The map
// is held by reference and must outlive the filter.
class NameChanger : public QPDFObjectHandle::TokenFilter {
 public:
  explicit NameChanger(const std::map<std::string, std::string>& renamed) : renamed_(renamed) {}
  void handleToken(QPDFTokenizer::Token const& token) override {
    if (token.getType() == QPDFTokenizer::tt_name) {
      if (const auto it = renamed_.find(token.getValue()); it != renamed_.end()) {
        write(QPDFObjectHandle::newName(it->second).unparse());
        return;
      }
    }
    writeToken(token);
  }

 private:
  const std::map<std::string, std::string>& renamed_;
};

// Looks through all categories, because a renamed name is chosen without regard to the category it
// is used in.
bool name_taken(QPDFObjectHandle resources, const std::string& name) {
  for (const std::string& category : resources.getKeys()) {
    QPDFObjectHandle entries = resources.getKey(category);
    if (entries.isDictionary() && entries.hasKey(name)) return true;
  }
  return false;
}

// `name` itself when no category of `resources` has it, else the first of
// name_1, name_2, … that none has.
std::string free_name(QPDFObjectHandle resources, const std::string& name) {
  std::string candidate = name;
  for (int n = 1; name_taken(resources, candidate); ++n) candidate = name + "_" + std::to_string(n);
  return candidate;
}

// The category's dictionary of `resources`, made the page's own first so that
// adding to it changes no other page or form that shared it.
QPDFObjectHandle own_category(QPDFObjectHandle resources, const std::string& category) {
  QPDFObjectHandle entries = resources.getKey(category);
  QPDFObjectHandle own = entries.isDictionary() ? entries.shallowCopy() : QPDFObjectHandle::newDictionary();
  resources.replaceKey(category, own);
  return own;
}

std::string filtered(QPDFPageObjectHelper source, QPDFObjectHandle::TokenFilter& filter) {
  std::string out;
  Pl_String into("content", nullptr, out);
  source.filterContents(&filter, &into);
  return out;
}

std::string repeated(const char* text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

}  // namespace

StateDepth content_state_depth(QPDFPageObjectHelper page) {
  StateCounter counter;
  try {
    std::string ignored;
    Pl_String sink("content", nullptr, ignored);
    page.filterContents(&counter, &sink);
  } catch (const std::exception&) {
    return {};
  }
  return counter.depth();
}

std::string content_moved_into(QPDFPageObjectHelper source, QPDFObjectHandle resources) {
  QPDFObjectHandle from = source.getAttribute("/Resources", false);
  std::map<std::string, std::string> renamed;
  if (from.isDictionary()) {
    for (auto [category, entries] : from.getDictAsMap()) {
      // Entries that are not dictionaries, such as a /ProcSet array, hold no named resources and
      // are not carried over.
      if (!entries.isDictionary()) continue;
      QPDFObjectHandle into = own_category(resources, category);
      for (auto [name, value] : entries.getDictAsMap()) {
        // One new name serves a source name in every category: if /X1 is both a font and an
        // XObject, both get the same name, since NameChanger sees only the token and not which
        // category it refers to.
        auto [it, fresh] = renamed.try_emplace(name);
        if (fresh) it->second = free_name(resources, name);
        into.replaceKey(it->second, value);
      }
    }
  }
  NameChanger changer(renamed);
  return filtered(source, changer);
}

void put_around(QPDFPageObjectHelper page, QPDFPageObjectHelper under, QPDFPageObjectHelper over) {
  // With true, qpdf copies a dictionary that is inherited or shared, so the additions stay on this
  // page.
  QPDFObjectHandle resources = page.getAttribute("/Resources", true);
  if (!resources.isDictionary()) {
    resources = QPDFObjectHandle::newDictionary();
    page.getObjectHandle().replaceKey("/Resources", resources);
  }
  const std::string below = content_moved_into(under, resources);
  const std::string above = content_moved_into(over, resources);
  // Measured before the new streams are added, so that it counts the page's own operators only.
  const StateDepth depth = content_state_depth(page);
  std::string before = below.empty() ? "" : "q\n" + below + "\nQ\n";
  // The extra q's absorb the page's excess pops. For "Q q q" two q's go before and three Q's
  // after, so the depth runs 2, 1, 2, 3 and back to 0.
  before += repeated("q\n", 1 + depth.excess_pops);
  std::string after = "\n" + repeated("Q\n", 1 + depth.open_at_end);
  if (!above.empty()) after += "q\n" + above + "\nQ\n";
  QPDF& qpdf = page.getObjectHandle().getQPDF();
  // True puts the stream in front of the page's contents, false behind them.
  page.addPageContents(qpdf.newStream(before), true);
  page.addPageContents(qpdf.newStream(after), false);
}

}  // namespace velmo::doc
