/*
 * Tests opening and closing PDFs through a real engine: the JSON record, document ids, errors and
 * guards, page labels, the pre-open slot and the name taken from a path. Files are built in the
 * test directory from lists of pages or objects; the encrypted ones need the qpdf command-line
 * tool to be installed. Tests of the record and the slot go through `open_pdf` with a DocsContext,
 * while the others mostly call `engine_open` directly. Ids are compared with one another and not
 * with fixed numbers.
 */
#include <sys/stat.h>

#include <cstdlib>

#include "velmo/pdf/engine_doc.h"
#include "velmo/pdf/engine_test_support.h"

namespace velmo::pdf {
namespace {
using namespace testing;

// The first page states no size of its own and is expected to come out as 612 × 792; the second is
// 842 × 595, so a mix-up of pages or of width and height shows.
std::string two_pages() { return pdf_with_pages({{""}, {"", "/MediaBox [0 0 842 595]"}}); }

// qpdf writes the encrypted variants; arguments never carry a user's password here.
fs::path encrypted(const std::string& name, const std::string& restrictions) {
  // The result opens with the user password "secret"; the owner password is "owner" and the key
  // has 256 bits. Opening as the user keeps the restrictions in force, which the guard cases rely
  // on.
  fs::path plain = write_file(name + "-plain.pdf", two_pages());
  fs::path out = test_dir() / (name + ".pdf");
  std::string command = fmt::format("qpdf --encrypt secret owner 256 {} -- '{}' '{}'", restrictions, plain.string(),
                                    out.string());
  // ASSERT_EQ cannot be used here, since it returns without a value and this function returns a
  // path.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return out;
}

struct Sessions {
  std::vector<OpenedSession> opened;
  std::vector<DocId> closed;
};

TEST(OpenPdf, RecordHasItsMembersInOrder) {
  PreOpenSlot slot;
  Sessions sessions;
  DocsContext context{engine(), slot, [&](const OpenedSession& s) { sessions.opened.push_back(s); },
                      [&](DocId id) { sessions.closed.push_back(id); }};
  // The space in the file name has to reach the record's name unchanged.
  fs::path path = write_file("two pages.pdf", two_pages());
  auto opened = open_pdf(context, path.string(), std::nullopt, false);
  ASSERT_TRUE(opened) << opened.error();
  std::vector<std::string> keys;
  for (auto& [key, value] : opened->items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "path", "name", "pages", "openMs", "encrypted", "guard"}));
  EXPECT_EQ((*opened)["name"], "two pages.pdf");
  // Compared as dumped text so that member order and number form count as well: 612.0 and not 612.
  EXPECT_EQ((*opened)["pages"].dump(),
            R"([{"uid":1,"w":612.0,"h":792.0,"label":null,"rev":0},{"uid":2,"w":842.0,"h":595.0,"label":null,"rev":0}])");
  EXPECT_TRUE((*opened)["openMs"].is_number_float());
  EXPECT_EQ((*opened)["encrypted"], false);
  EXPECT_TRUE((*opened)["guard"].is_null());
  ASSERT_EQ(sessions.opened.size(), 1u);
  EXPECT_EQ(sessions.opened[0].page_uids, (std::vector<std::uint32_t>{1, 2}));
  // The `false` given to `open_pdf` has to arrive in the session, where leaving it out would have
  // meant true.
  EXPECT_FALSE(sessions.opened[0].load_markups);

  DocId id = (*opened)["id"].get<DocId>();
  // Closing a second time, or closing an id that is not open, answers null just like the first
  // close. The read that follows shows that the document is really gone.
  EXPECT_TRUE(close_pdf(context, id).is_null());
  EXPECT_TRUE(close_pdf(context, id).is_null());
  EXPECT_TRUE(close_pdf(context, 4294967295u).is_null());
  EXPECT_EQ(page_words(engine(), id, 0).error(), "document is closed");
}

TEST(OpenPdf, IdsGrowAndAreNeverReused) {
  fs::path path = write_file("ids.pdf", two_pages());
  std::int32_t first = open_ok(path);
  close_doc(engine(), static_cast<DocId>(first));
  // The first document is already closed here, so an engine that handed its id out again would
  // fail the comparison below.
  std::int32_t second = open_ok(path);
  std::int32_t third = open_ok(path);
  EXPECT_GT(second, first);
  EXPECT_EQ(third, second + 1);
  // A failed open does not take an id.
  ASSERT_FALSE(engine_open(engine(), (test_dir() / "missing.pdf").string(), std::nullopt));
  EXPECT_EQ(open_ok(path), third + 1);
  // 2147483648 is one more than a signed 32-bit integer can hold, so this id must pass through as
  // unsigned and be answered like any other that is not open.
  EXPECT_EQ(outline(engine(), 2147483648u).error(), "document is closed");
}

TEST(OpenPdf, ErrorsAndGuards) {
  // References count from 1 in list order: 4 0 R is the signature field's widget and 5 0 R its
  // value. The signature is a dummy with a single zero byte as contents, so the guard is expected
  // from its presence, not from its validity.
  std::vector<std::string> signed_objects{
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /SigFlags 3 >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Signature1) /Rect [0 0 0 0] /P 3 0 R /V 5 0 R >>",
      "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /ByteRange [0 0 0 0] /Contents <00> >>"};
  // The two files differ in whether pages may be assembled. The one that forbids it is expected to
  // open with the security guard, the one that allows it with none, although its other changes
  // stay restricted.
  fs::path none_allowed = encrypted("locked", "--modify=none --assemble=n");
  fs::path assemble_allowed = encrypted("assemble", "--modify=assembly");
  // Nobody ever writes to this pipe: an engine that opened it would wait for ever.
  fs::path pipe = test_dir() / "pipe.pdf";
  // mkfifo fails when the name already exists, so a pipe left by an earlier run is removed first.
  fs::remove(pipe);
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  struct Case {
    std::string name;
    fs::path path;
    std::optional<std::string> password;
    std::string error;  // empty: opens
    std::optional<std::string> guard;
  } cases[] = {
      {"missing", test_dir() / "nowhere.pdf", std::nullopt, "could not read file: No such file or directory", {}},
      {"folder", test_dir(), std::nullopt, "could not read file: Is a directory", {}},
      {"named pipe", pipe, std::nullopt, "could not read file: that is a named pipe, not a regular file", {}},
      {"endless device", "/dev/zero", std::nullopt,
       "could not read file: that is a character device, not a regular file", {}},
      {"no pages", write_file("empty.pdf", pdf_from_objects({"<< /Type /Catalog /Pages 2 0 R >>",
                                                              "<< /Type /Pages /Kids [] /Count 0 >>"})),
       std::nullopt, "This PDF has no pages.", {}},
      {"no password", none_allowed, std::nullopt, "password", {}},
      {"wrong password", none_allowed, "guess", "password", {}},
      {"locked", none_allowed, "secret", "", kSecurityGuard},
      {"assembly allowed", assemble_allowed, "secret", "", std::nullopt},
      {"signed", write_file("signed.pdf", pdf_from_objects(signed_objects)), std::nullopt, "", kSignedGuard},
  };
  for (const auto& c : cases) {
    auto opened = engine_open(engine(), c.path.string(), c.password);
    if (!c.error.empty()) {
      // The word "opened" stands in when the open succeeds by mistake, so the case fails with a
      // readable difference and `error()` is not called on a success.
      EXPECT_EQ(opened ? "opened" : opened.error(), c.error) << c.name;
      continue;
    }
    ASSERT_TRUE(opened) << c.name << ": " << opened.error();
    EXPECT_EQ(opened->guard, c.guard) << c.name;
    close_doc(engine(), static_cast<DocId>(opened->id));
  }
  // The table compares only guards, so the encrypted flag is checked separately.
  auto with_password = engine_open(engine(), none_allowed.string(), "secret");
  ASSERT_TRUE(with_password);
  EXPECT_TRUE(with_password->encrypted);
}

// /Nums pairs a page index with a label style that holds until the next pair. In the first case
// pages 0 and 1 are in lower-case roman, "i" and "ii", and page 2 starts afresh with a prefix and
// decimals, "A-1".
TEST(OpenPdf, PageLabelsOnlyWhenTheFirstPageHasOne) {
  auto labelled = [](const std::string& nums) {
    return pdf_with_pages({{""}, {""}, {""}}, fmt::format("/PageLabels << /Nums [{}] >>", nums));
  };
  struct Case {
    std::string nums;
    std::vector<std::optional<std::string>> labels;
  } cases[] = {
      {"0 << /S /r >> 2 << /P (A-) /S /D >>", {"i", "ii", "A-1"}},
      {"0 << /P (   ) >> 1 << /S /D >>", {std::nullopt, std::nullopt, std::nullopt}},  // only spaces: no label
      {"0 << >> 1 << /S /D >>", {std::nullopt, std::nullopt, std::nullopt}},  // later labels do not count
  };
  for (const auto& c : cases) {
    auto opened = engine_open(engine(), write_file("labels.pdf", labelled(c.nums)).string(), std::nullopt);
    ASSERT_TRUE(opened);
    std::vector<std::optional<std::string>> labels;
    for (const auto& page : opened->pages) labels.push_back(page.label);
    EXPECT_EQ(labels, c.labels) << c.nums;
  }
}

TEST(OpenPdf, PreOpenedDocumentIsTakenOnceForTheSamePathWithoutPassword) {
  fs::path path = write_file("pre.pdf", two_pages());
  std::promise<EngineResult<OpenAnswer>> task;
  // Opened before everything else in this test, so its id is the lowest, which is how the checks
  // below recognise it. The value is set already, so taking it does not wait.
  task.set_value(engine_open(engine(), path.string(), std::nullopt));
  PreOpenSlot slot;
  slot.fill(path.string(), task.get_future().share());
  DocsContext context{engine(), slot, {}, {}};
  std::string same_file = (path.parent_path() / "" / path.filename()).string();
  // The path now has a doubled slash before the file name. The file system reads it as one, but
  // the slot compares text, so the file is opened afresh and the entry stays.
  same_file.insert(same_file.rfind('/'), "/");  // another text for the same file
  auto other_text = open_pdf(context, same_file, std::nullopt, true);
  ASSERT_TRUE(other_text);
  // The file is not encrypted and opens all the same; giving a password is enough to pass the slot
  // by.
  auto with_password = open_pdf(context, path.string(), "pw", true);
  ASSERT_TRUE(with_password);
  // Both refusals above left the entry in place, so this call takes it and the next, identical one
  // finds the slot empty.
  auto taken = open_pdf(context, path.string(), std::nullopt, true);
  auto again = open_pdf(context, path.string(), std::nullopt, true);
  ASSERT_TRUE(taken && again);
  // The pre-open's own id, older than both fresh opens before it.
  EXPECT_LT((*taken)["id"].get<int>(), (*other_text)["id"].get<int>());
  EXPECT_LT((*taken)["id"].get<int>(), (*with_password)["id"].get<int>());
  EXPECT_GT((*again)["id"].get<int>(), (*with_password)["id"].get<int>());

  // A pre-open task that never completed: the file is opened afresh.
  PreOpenSlot abandoned;
  {
    // Destroyed at the end of the block without a value, which makes `get` throw a broken promise
    // later instead of waiting for ever.
    std::promise<EngineResult<OpenAnswer>> never;
    abandoned.fill(path.string(), never.get_future().share());
  }
  DocsContext fresh{engine(), abandoned, {}, {}};
  EXPECT_TRUE(open_pdf(fresh, path.string(), std::nullopt, true));
}

TEST(OpenPdf, NameOfThePath) {
  // Covers a bare file name, paths that name no file, and a backslash, which is an ordinary
  // character here and not a separator.
  std::pair<const char*, const char*> cases[] = {
      {"/a/b/site.pdf", "site.pdf"}, {"site.pdf", "site.pdf"}, {"/a/b/", ""}, {"/", ""}, {"/a/..", ""}, {"a\\", "a\\"}};
  for (auto [path, name] : cases) EXPECT_EQ(opened_doc_name(path), name) << path;
}

}  // namespace
}  // namespace velmo::pdf
