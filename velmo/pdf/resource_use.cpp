/*
 * Finds which resource names a page's content uses and counts unused entries that still hold text.
 * The walk starts at the page and goes down into drawn children with resources of their own;
 * before an owner is visited, the names used by its children without resources are merged into its
 * own. That walk follows used names only, whereas the text search looks through all drawing
 * entries of a child. Sets of object ids keep an indirect child from being followed twice within
 * one walk or search.
 */
#include "velmo/pdf/resource_use.h"

#include <set>
#include <vector>

#include <qpdf/Buffer.hh>

namespace velmo::pdf {

namespace {

// Categories whose entries hold content streams of their own.
constexpr const char* kDrawingCategories[] = {"/XObject", "/Pattern", "/Font"};
// Depths 0 to 32 are followed. The sets of seen ids do not shorten a long chain of different
// objects, so this bounds the recursion.
constexpr int kMostDepth = 32;

void add_stream_use(QPDFObjectHandle stream, ContentUse& use) {
  try {
    auto data = stream.getStreamData(qpdf_dl_generalized);
    add_content_use(std::string_view(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()), use);
  } catch (const std::exception&) {
    // One undecodable stream marks the whole use; names gathered from other streams stay, but the
    // list may be incomplete.
    use.unreadable = true;
  }
}

bool is_name(QPDFObjectHandle dict, const char* key, const char* name) {
  return dict.isDictionary() && dict.getKey(key).isNameAndEquals(name);
}

// The dictionary of a child that draws: a form, a tiling pattern or a
// Type 3 font; null for anything else.
QPDFObjectHandle drawing_dict(QPDFObjectHandle child) {
  if (child.isStream()) {
    QPDFObjectHandle dict = child.getDict();
    if (is_name(dict, "/Subtype", "/Form")) return dict;
    QPDFObjectHandle type = dict.getKey("/PatternType");
    if (type.isInteger() && type.getIntValue() == 1) return dict;
    return QPDFObjectHandle::newNull();
  }
  // A Type 3 font is a plain dictionary whose glyphs are separate streams, so it is tested apart
  // from forms and patterns.
  if (child.isDictionary() && is_name(child, "/Subtype", "/Type3")) return child;
  return QPDFObjectHandle::newNull();
}

QPDFObjectHandle own_resources(QPDFObjectHandle dict) {
  QPDFObjectHandle resources = dict.getKey("/Resources");
  return resources.isDictionary() ? resources : QPDFObjectHandle::newNull();
}

QPDFObjectHandle entry(QPDFObjectHandle resources, const std::string& category, const std::string& name) {
  if (!resources.isDictionary()) return QPDFObjectHandle::newNull();
  QPDFObjectHandle group = resources.getKey(category);
  if (!group.isDictionary() || !group.hasKey(name)) return QPDFObjectHandle::newNull();
  return group.getKey(name);
}

// Children that draw with the owner's resources add their names to the
// owner's, until no new one turns up.
void add_inheriting_children(QPDFObjectHandle resources, ContentUse& use, std::set<QPDFObjGen>& seen) {
  // One pass is not enough, because a child may name something in a category already handled. If
  // the page uses only a pattern and that pattern draws a form, the form's name appears after
  // /XObject was checked and is picked up in the next pass.
  for (bool grew = true; grew;) {
    grew = false;
    for (const char* category : kDrawingCategories) {
      // Copied because add_owner_use below can insert into the very set being looped over.
      const std::set<std::string> names = use.names[category];
      for (const std::string& name : names) {
        QPDFObjectHandle child = entry(resources, category, name);
        QPDFObjectHandle dict = drawing_dict(child);
        if (dict.isNull() || !own_resources(dict).isNull()) continue;
        if (child.isIndirect() && !seen.insert(child.getObjGen()).second) continue;
        add_owner_use(child, use);
        grew = true;
      }
    }
  }
}

ResourceOwner owner_of(QPDFObjectHandle holder, QPDFObjectHandle content_object) {
  ResourceOwner owner{holder, own_resources(holder), {}};
  // The owner's own content comes first: inheriting children are found through the names it uses.
  add_owner_use(content_object, owner.use);
  std::set<QPDFObjGen> seen;
  add_inheriting_children(owner.resources, owner.use, seen);
  return owner;
}

class OwnerWalk {
 public:
  explicit OwnerWalk(const std::function<void(ResourceOwner&)>& visit) : visit_(visit) {}

  void walk(QPDFObjectHandle holder, QPDFObjectHandle content_object, int depth) {
    if (depth > kMostDepth) return;
    ResourceOwner owner = owner_of(holder, content_object);
    // The visitor may change the owner, and the loop below reads resources and names after it, so
    // such changes decide which children are followed.
    visit_(owner);
    if (owner.resources.isNull()) return;
    for (const char* category : kDrawingCategories) {
      for (const std::string& name : owner.use.names[category]) {
        QPDFObjectHandle child = entry(owner.resources, category, name);
        QPDFObjectHandle dict = drawing_dict(child);
        // A child without resources was already merged into this owner and is not an owner itself.
        if (dict.isNull() || own_resources(dict).isNull()) continue;
        // The set spans the whole walk, so a form drawn by two owners is visited once, under the
        // first to reach it.
        if (child.isIndirect() && !seen_.insert(child.getObjGen()).second) continue;
        walk(dict, child, depth + 1);
      }
    }
  }

 private:
  // Held by reference, so the walk must not outlive the function it was given.
  const std::function<void(ResourceOwner&)>& visit_;
  std::set<QPDFObjGen> seen_;
};

// Whether a child, or anything it draws with, shows text.
bool draws_text(QPDFObjectHandle child, int depth, std::set<QPDFObjGen>& seen) {
  QPDFObjectHandle dict = drawing_dict(child);
  if (dict.isNull() || depth > kMostDepth) return false;
  // A second meeting can answer false: the first has either finished without finding text or is
  // still searching further up the recursion.
  if (child.isIndirect() && !seen.insert(child.getObjGen()).second) return false;
  ContentUse use;
  add_owner_use(child, use);
  if (use.shows_text) return true;
  QPDFObjectHandle resources = own_resources(dict);
  if (resources.isNull()) return false;
  for (const char* category : kDrawingCategories) {
    QPDFObjectHandle group = resources.getKey(category);
    if (!group.isDictionary()) continue;
    for (const std::string& key : group.getKeys())
      if (draws_text(group.getKey(key), depth + 1, seen)) return true;
  }
  return false;
}

}  // namespace

void add_owner_use(QPDFObjectHandle object, ContentUse& use) {
  if (object.isStream()) return add_stream_use(object, use);
  if (object.isArray()) {
    for (QPDFObjectHandle item : object.getArrayAsVector())
      if (item.isStream()) add_stream_use(item, use);
    return;
  }
  if (!object.isDictionary()) return;
  if (is_name(object, "/Subtype", "/Type3")) {
    QPDFObjectHandle procs = object.getKey("/CharProcs");
    if (procs.isDictionary())
      for (const std::string& key : procs.getKeys())
        if (procs.getKey(key).isStream()) add_stream_use(procs.getKey(key), use);
    return;
  }
  // A page leads to its /Contents, a stream or an array of streams. When the key is missing, the
  // null object fails each test above and adds nothing.
  add_owner_use(object.getKey("/Contents"), use);
}

void visit_resource_owners(QPDFObjectHandle page, const std::function<void(ResourceOwner&)>& visit) {
  OwnerWalk(visit).walk(page, page, 0);
}

std::uint64_t count_undrawn_text(QPDFObjectHandle page) {
  std::uint64_t found = 0;
  visit_resource_owners(page, [&](ResourceOwner& owner) {
    if (owner.resources.isNull()) return;
    for (const char* category : kDrawingCategories) {
      QPDFObjectHandle group = owner.resources.getKey(category);
      if (!group.isDictionary()) continue;
      const std::set<std::string>& used = owner.use.names[category];
      for (const std::string& key : group.getKeys()) {
        // Each entry gets a fresh set, so two unused names for the same form count as two and one
        // search cannot hide text from the next.
        std::set<QPDFObjGen> seen;
        // With entries A, B and C, content that names only A, and text in A and B, the count grows
        // by 1, for B. Entries are counted, not characters.
        if (!used.contains(key) && draws_text(group.getKey(key), 0, seen)) ++found;
      }
    }
  });
  return found;
}

}  // namespace velmo::pdf
