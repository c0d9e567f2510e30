// Locked signatures reach the written file as page content drawn over the
// page's own, whose streams keep their bytes.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "ostrane/edit/edit_model_test_support.h"
#include "velmo/doc/kept_content_test_support.h"

namespace ostrane::edit {
namespace {

using namespace testing;
namespace kept = velmo::doc::kept_content;

TEST(LockedSignatures, AreDrawnOverThePagesOwnContentWhichKeepsItsBytes) {
  LocalEngine local;
  const fs::path original = write_file("signature-kept.pdf", kept::kept_content_pdf());
  const pdf::DocId doc = local.open_ok(original).id;
  // A pale picture: the fixture's ink is all the ink there is.
  const std::string png = base64_of(png_file(2, 2));
  for (const pdf::PageUid uid : uids_of(*local.state(doc)))
    edit_ok(local, doc,
            fmt::format(R"({{"kind":"addAnnot","uid":{},"spec":{{"kind":"image","rect":[300,400,120,60],)"
                        R"("png":"{}","label":"Signature","opacity":1}}}})",
                        uid, png));
  const fs::path saved = files_dir() / "signature-kept-locked.pdf";
  ASSERT_TRUE(local.save(doc, saved, true, true));
  EXPECT_EQ(run_command("qpdf --qdf --object-streams=disable '" + saved.string() + "' -").second.find("/Subtype /Stamp"),
            std::string::npos);
  kept::expect_content_kept(original, saved, "locked signature", 2);
}

}  // namespace
}  // namespace ostrane::edit
