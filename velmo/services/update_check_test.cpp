/*
 * Exercises the app's side of updating, from reading overrides to starting the installer, with
 * fixed environments, a fixed date and a local HTTPS server. The fixture publishes a signed
 * installer and a feed, then calls check_for_update with one shared slot, settings file and
 * configuration, so what a check leaves behind is seen by the next check in the same test. The
 * server's list of requests shows whether a check went to the network. The loop test and the first
 * install test need no server: their lambdas record the calls and return prepared results.
 */
#include "velmo/services/update_check.h"

#include <sys/stat.h>

#include <thread>

#include <gtest/gtest.h>

#include "velmo/services/update_test_server.h"
#include "velmo/services/update_test_signing.h"

namespace velmo::shell {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::base64;
using testing::fixed_env;
using testing::HttpsTestServer;
using testing::MinisignSigner;
using testing::read_file;
using testing::TempDir;
using testing::wait_for_file;
using testing::write_file;

// The fixture hands this date to every check it runs, so the stored date can be compared with a
// literal.
const CalendarDate kToday{2026, 3, 14};

TEST(UpdateTestOverrides, ReadOnlyInTestBuilds) {
  // The same variables are read under two identifiers, so the ".test" ending alone accounts for
  // the difference. The plus sign in "+1500" is accepted and gives 1500.
  const auto env = fixed_env({{"VELMO_TEST_UPDATE_URL", "https://127.0.0.1:9/latest.json"},
                              {"VELMO_TEST_UPDATER_PUBKEY", "key"},
                              {"VELMO_TEST_UPDATE_DELAY_MS", "+1500"}});
  const auto release = read_update_test_overrides("com.quennid.velmo", env);
  EXPECT_EQ(release.feed_url, std::nullopt);
  EXPECT_EQ(release.pubkey, std::nullopt);
  EXPECT_EQ(release.start_delay_ms, 20000u);

  const auto test = read_update_test_overrides("com.quennid.velmo.test", env);
  EXPECT_EQ(test.feed_url, "https://127.0.0.1:9/latest.json");
  EXPECT_EQ(test.pubkey, "key");
  EXPECT_EQ(test.start_delay_ms, 1500u);
}

TEST(UpdateTestOverrides, MalformedValuesCountAsUnset) {
  const auto read = [](std::map<std::string, std::string> vars) {
    return read_update_test_overrides("com.quennid.velmo.test", fixed_env(std::move(vars)));
  };
  EXPECT_EQ(read({{"VELMO_TEST_UPDATE_URL", "   "}}).feed_url, std::nullopt);
  // The byte 0xFF cannot occur in UTF-8, so the value counts as unset.
  EXPECT_EQ(read({{"VELMO_TEST_UPDATE_URL", "\xFF"}}).feed_url, std::nullopt);
  // Only a wholly blank value is dropped; spaces around other text are kept as they are.
  EXPECT_EQ(read({{"VELMO_TEST_UPDATE_URL", " https://h/x "}}).feed_url, " https://h/x ");
  EXPECT_EQ(read({{"VELMO_TEST_UPDATER_PUBKEY", "\t"}}).pubkey, std::nullopt);
  // Spaces, a minus sign, an exponent and missing digits all fall back to the default delay. The
  // last value is 2^64, one more than 64 bits can hold.
  for (const char* delay : {" 1500", "-1", "1e3", "", "+", "12 ", "18446744073709551616"})
    EXPECT_EQ(read({{"VELMO_TEST_UPDATE_DELAY_MS", delay}}).start_delay_ms, 20000u) << delay;
  EXPECT_EQ(read({{"VELMO_TEST_UPDATE_DELAY_MS", "0"}}).start_delay_ms, 0u);
  // 2^64 - 1 is the largest delay that fits, and it is still taken as given.
  EXPECT_EQ(read({{"VELMO_TEST_UPDATE_DELAY_MS", "18446744073709551615"}}).start_delay_ms,
            18446744073709551615u);
}

TEST(UpdateToday, TestBuildsMayFixTheDate) {
  // Only the first 10 bytes have to be a date, so the text after them is ignored.
  const auto env = fixed_env({{"VELMO_TEST_TODAY", "2026-03-14 and more"}});
  EXPECT_EQ(update_today("com.quennid.velmo.test", env), kToday);
  const CalendarDate local = local_today();
  EXPECT_EQ(update_today("com.quennid.velmo", env), local);
  // "2026-3-14" has 9 bytes and a one-digit month, so it is no date and the local one is used.
  EXPECT_EQ(update_today("com.quennid.velmo.test", fixed_env({{"VELMO_TEST_TODAY", "2026-3-14"}})), local);
  EXPECT_EQ(format_date(kToday), "2026-03-14");
}

TEST(OnceADay, OnlyTodaysValidDateSkipsAnAutomaticCheck) {
  struct Case {
    const char* settings;
    bool due;
  };
  // A check is due unless the settings clearly say otherwise. A stored date blocks it only as a
  // text that starts with today's date: the number 20260314 and the 9-byte "2026-03-1" do not
  // count, and 2026-02-30 is no calendar day. `checkUpdates` blocks it only as the JSON value
  // false, so "no" and 0 leave it on.
  const std::vector<Case> cases = {
      {R"({})", true},
      {R"({"updateCheckedOn":"2026-03-14"})", false},
      {R"({"updateCheckedOn":"2026-03-14T08:00:00"})", false},
      {R"({"updateCheckedOn":"2026-03-13"})", true},
      {R"({"updateCheckedOn":"2026-3-14"})", true},
      {R"({"updateCheckedOn":"2026-02-30"})", true},
      {R"({"updateCheckedOn":"2026-03-1"})", true},
      {R"({"updateCheckedOn":20260314})", true},
      {R"({"updateCheckedOn":null})", true},
      {R"({"checkUpdates":false})", false},
      {R"({"checkUpdates":"no","updateCheckedOn":"2026-03-13"})", true},
      {R"({"checkUpdates":0})", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(automatic_check_due(json::parse(c.settings).get<SettingsMap>(), kToday), c.due) << c.settings;
}

// A feed and installers on a local HTTPS server, signed by a key made here.
class UpdateCheck : public ::testing::Test {
 protected:
  // Runs after all members are built, so the server's address and the signer's key are ready. upd_
  // holds no overrides yet, so both go into the configuration unchanged. Version 1.3.0 plays the
  // installed app.
  UpdateCheck() {
    config_ = updater_config("1.3.0", server_.url("velmo/updates/latest.json"), signer_.public_key_base64(), true,
                             upd_, server_.ca_file());
  }

  // Publishes an installer and a feed that offers it.
  void publish(const std::string& version, std::optional<std::string> notes, const std::string& package,
               std::optional<std::string> signed_package = std::nullopt,
               std::optional<std::string> trusted_comment = std::nullopt) {
    // By default the signature covers the served bytes and its trusted comment names the offered
    // version. Passing `signed_package` or `trusted_comment` breaks just one of these, so a test
    // can tell which rule refused the update.
    const std::string name = "velmo-setup-" + version + ".run";
    write_file(server_.root() / "downloads" / name, package);
    json feed = {{"version", version},
                 {"platforms",
                  {{"linux-x86_64",
                    {{"url", server_.url("downloads/" + name)},
                     {"signature", base64(signer_.signature_file(
                                       signed_package.value_or(package),
                                       trusted_comment.value_or("timestamp:1773446400\tfile:" + name +
                                                                "\tversion:" + version)))}}}}}};
    // Without notes the key is left out of the feed, not written as null.
    if (notes) feed["notes"] = *notes;
    write_file(server_.root() / "velmo/updates/latest.json", feed.dump());
  }

  std::expected<UpdateCheckResult, std::string> check(bool force) {
    return check_for_update(upd_, settings_, config_, [] { return kToday; }, force);
  }
  // Nothing means the key was never stored, which is how a test tells a skipped check from one
  // that went ahead.
  std::optional<json> checked_on() {
    const auto settings = settings_.read();
    const auto it = settings.find("updateCheckedOn");
    return it == settings.end() ? std::nullopt : std::optional<json>(it->second);
  }

  HttpsTestServer server_;
  MinisignSigner signer_;
  TempDir dir_;
  // dir_ has to be declared before this member, because the path is built from it.
  SettingsFile settings_{dir_ / "settings.json"};
  Upd upd_;
  UpdaterConfig config_;
};

TEST_F(UpdateCheck, NoNewerVersionStillCountsAsTodaysCheck) {
  // The feed offers the installed version itself, so nothing is newer and the installer is never
  // requested, but the date is stored all the same.
  publish("1.3.0", "Same as yours.", "installer");
  EXPECT_EQ(check(false).value(), (UpdateCheckResult{std::nullopt, true}));
  EXPECT_EQ(checked_on(), json("2026-03-14"));
  EXPECT_EQ(server_.requests(), std::vector<std::string>{"/velmo/updates/latest.json"});
  EXPECT_EQ(upd_.ready.info(), std::nullopt);
}

TEST_F(UpdateCheck, NewerVersionIsDownloadedVerifiedAndHeld) {
  const std::string package = "#!/bin/sh\necho installing 1.4.0\n";
  publish("1.4.0", "Faster rendering.", package);
  const auto first = check(false);
  ASSERT_TRUE(first) << first.error();
  const UpdateInfo info{"1.4.0", "Faster rendering."};
  EXPECT_EQ(*first, (UpdateCheckResult{info, true}));
  EXPECT_EQ(write_update_check_result(*first).dump(),
            R"({"checked":true,"ready":{"version":"1.4.0","notes":"Faster rendering."}})");
  EXPECT_EQ(upd_.ready.info(), info);
  std::string held;
  // info() gives only the version and notes, so the installer's bytes are read through use().
  upd_.ready.use([&](const ReadyUpdate& update) -> std::expected<void, std::string> {
    held = update.package;
    return {};
  });
  EXPECT_EQ(held, package);

  // From now on every check answers with the held update and asks no one.
  const auto requests = server_.requests();
  // One request for the feed and one for the installer.
  EXPECT_EQ(requests.size(), 2u);
  EXPECT_EQ(check(true).value(), (UpdateCheckResult{info, false}));
  EXPECT_EQ(check(false).value(), (UpdateCheckResult{info, false}));
  EXPECT_EQ(server_.requests(), requests);
  // A held update comes back with `checked` false, which keeps the loop from announcing it again.
  EXPECT_EQ(update_to_announce(check(false)), std::nullopt);
}

TEST_F(UpdateCheck, MissingNotesAreNull) {
  publish("1.4.0", std::nullopt, "installer");
  const auto result = check(false);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(write_update_info(*result->ready).dump(), R"({"version":"1.4.0","notes":null})");
}

TEST_F(UpdateCheck, BadSignatureLeavesTheSlotEmpty) {
  publish("1.4.0", "x", "the installer as served", "the installer as signed");
  EXPECT_EQ(check(false).error(), "the update signature does not match the package");
  EXPECT_EQ(upd_.ready.info(), std::nullopt);
  // The date is stored before the feed is read, so a check that fails still counts as today's.
  EXPECT_EQ(checked_on(), json("2026-03-14"));
}

TEST_F(UpdateCheck, SignatureMustNameTheOfferedVersion) {
  // The signature itself fits the installer; only its comment names 1.3.9 while the feed offers
  // 1.4.0.
  publish("1.4.0", "x", "installer", std::nullopt, "timestamp:1773446400\tversion:1.3.9");
  EXPECT_EQ(check(false).error(), "the update signature is not for version 1.4.0");
  EXPECT_EQ(upd_.ready.info(), std::nullopt);

  // With the rule off, the same files are accepted. The check must be forced, because the failed
  // one above already stored today's date.
  config_.require_signed_version = false;
  EXPECT_EQ(check(true).value().ready, (UpdateInfo{"1.4.0", "x"}));
}

TEST_F(UpdateCheck, FailedDownloadGivesItsStatus) {
  publish("1.4.0", "x", "installer");
  // The feed stays in place, so the check gets as far as the download and fails there.
  fs::remove_all(server_.root() / "downloads");
  EXPECT_EQ(check(false).error(), "Download request failed with status: 404");
  EXPECT_EQ(upd_.ready.info(), std::nullopt);
}

TEST_F(UpdateCheck, OnceADayUnlessForced) {
  publish("1.3.0", std::nullopt, "installer");
  ASSERT_TRUE(settings_.save_patch({{"updateCheckedOn", "2026-03-14"}}));
  EXPECT_EQ(check(false).value(), (UpdateCheckResult{std::nullopt, false}));
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_EQ(check(true).value(), (UpdateCheckResult{std::nullopt, true}));
  EXPECT_EQ(server_.requests().size(), 1u);
}

TEST_F(UpdateCheck, SwitchedOffOnlyAForcedCheckRunsAndStoresTheDate) {
  publish("1.3.0", std::nullopt, "installer");
  ASSERT_TRUE(settings_.save_patch({{"checkUpdates", false}}));
  EXPECT_EQ(check(false).value(), (UpdateCheckResult{std::nullopt, false}));
  // A skipped check stores no date.
  EXPECT_EQ(checked_on(), std::nullopt);
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_EQ(check(true).value(), (UpdateCheckResult{std::nullopt, true}));
  EXPECT_EQ(checked_on(), json("2026-03-14"));
}

TEST_F(UpdateCheck, OnlyHttpsFeedsAreAsked) {
  config_.feed_url = "http://127.0.0.1:1/velmo/updates/latest.json";
  // The address is refused for its scheme, yet the date is stored, as that step comes first.
  EXPECT_EQ(check(false).error(), "the address " + config_.feed_url + " is not an HTTPS address");
  EXPECT_EQ(checked_on(), json("2026-03-14"));
}

TEST_F(UpdateCheck, OverridesReplaceTheBuiltInFeedAndKey) {
  publish("1.4.0", "x", "installer");
  upd_.feed_override = server_.url("velmo/updates/latest.json");
  upd_.pubkey_override = signer_.public_key_base64();
  // The built-in values given here cannot work: names under .invalid never resolve, and the key
  // belongs to another signer. The check below can succeed only through the overrides.
  const UpdaterConfig config = updater_config("1.3.0", "https://updates.invalid/velmo/updates/latest.json",
                                              MinisignSigner().public_key_base64(), true, upd_, server_.ca_file());
  EXPECT_EQ(config.feed_url, *upd_.feed_override);
  EXPECT_EQ(config.public_key, *upd_.pubkey_override);
  EXPECT_TRUE(check_for_update(upd_, settings_, config, [] { return kToday; }, true));
}

TEST_F(UpdateCheck, ConcurrentChecksDownloadOnce) {
  publish("1.4.0", "x", std::string(1 << 20, 'p'));
  std::expected<UpdateCheckResult, std::string> a, b;
  // Whichever thread takes check_lock first downloads, and the other waits and then finds the slot
  // filled. If the unforced check comes second it still returns the update, because the slot is
  // looked at before the once-a-day rule.
  std::thread first([&] { a = check(false); });
  std::thread second([&] { b = check(true); });
  first.join();
  second.join();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->ready, (UpdateInfo{"1.4.0", "x"}));
  EXPECT_EQ(b->ready, (UpdateInfo{"1.4.0", "x"}));
  EXPECT_NE(a->checked, b->checked);  // one downloaded, the other found it held
  // One feed and one installer; a second full check would have made it four.
  EXPECT_EQ(server_.requests().size(), 2u);
}

TEST(UpdateLoop, WaitsChecksAndAnnouncesOnlyFreshDownloads) {
  const UpdateInfo info{"1.4.0", std::nullopt};
  // One result per round: an error, a skipped check, no newer version, a fresh download and an
  // update already held. Only the fourth may be announced.
  const std::vector<std::expected<UpdateCheckResult, std::string>> results = {
      std::unexpected(std::string("network down")),
      UpdateCheckResult{std::nullopt, false},
      UpdateCheckResult{std::nullopt, true},
      UpdateCheckResult{info, true},
      UpdateCheckResult{info, false},
  };
  std::size_t next = 0;
  std::vector<std::chrono::milliseconds> waits;
  std::vector<UpdateInfo> announced;
  update_loop(
      1500, [&] { return results.at(next++); }, [&](const UpdateInfo& i) { announced.push_back(i); },
      [&](std::chrono::milliseconds wait) {
        // Five results allow five waits to return true; the sixth returns false and ends the loop,
        // so there is one wait more than there are checks.
        waits.push_back(wait);
        return waits.size() <= results.size();
      });
  EXPECT_EQ(next, results.size());
  EXPECT_EQ(announced, std::vector<UpdateInfo>{info});
  ASSERT_EQ(waits.size(), results.size() + 1);
  EXPECT_EQ(waits[0], std::chrono::milliseconds(1500));
  for (std::size_t i = 1; i < waits.size(); ++i) EXPECT_EQ(waits[i], std::chrono::hours(6));
}

TEST(UpdateInstall, RefusesWithUnsavedMarkupsThenWithoutAnUpdate) {
  ReadySlot slot;
  int installs = 0;
  // Fails each time, so the test can show that the update is still in the slot afterwards.
  const auto install = [&](const ReadyUpdate&) -> std::expected<void, std::string> {
    ++installs;
    return std::unexpected(std::string("the installer could not start"));
  };
  // The slot is empty here too, so getting the markups text proves that this question is asked
  // first.
  EXPECT_EQ(update_install([] { return true; }, slot, install).error(),
            "Save or close the drawings with unsaved markups first.");
  EXPECT_EQ(update_install([] { return false; }, slot, install).error(), "No update is ready.");

  slot.put(ReadyUpdate{{"1.4.0", std::nullopt}, "https://h/i", "bytes"});
  EXPECT_EQ(update_install([] { return true; }, slot, install).error(),
            "Save or close the drawings with unsaved markups first.");
  // Neither refusal reached the installer, even with an update in the slot.
  EXPECT_EQ(installs, 0);
  EXPECT_EQ(update_install([] { return false; }, slot, install).error(), "the installer could not start");
  EXPECT_EQ(slot.info(), (UpdateInfo{"1.4.0", std::nullopt}));  // kept for another try
  EXPECT_TRUE(update_install([] { return false; }, slot, [](const ReadyUpdate&) -> std::expected<void, std::string> {
    return {};
  }));
}

TEST(UpdateInstall, StartsTheInstallerSilentlyFromAPrivateFolder) {
  TempDir dir;
  const fs::path record = dir / "record";
  // The package is a shell script that records its own path and arguments. It writes to a ".part"
  // file and renames it at the end, so the record appears only once it is complete. The address
  // carries a query, which must not end up in the file name.
  const ReadyUpdate update{{"1.4.0", std::nullopt},
                           "https://h/downloads/velmo-setup-1.4.0.run?token=1",
                           "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" + record.string() + ".part' && mv '" +
                               record.string() + ".part' '" + record.string() + "'\n"};
  // XDG_RUNTIME_DIR is not set, so the folder is made under TMPDIR.
  ASSERT_TRUE(start_update_installer(update, fixed_env({{"TMPDIR", dir.path().string()}})));
  ASSERT_TRUE(wait_for_file(record));
  std::istringstream lines(read_file(record));
  std::string installer, switch_;
  std::getline(lines, installer);
  std::getline(lines, switch_);
  EXPECT_EQ(switch_, "/S");
  EXPECT_EQ(fs::path(installer).filename(), "velmo-setup-1.4.0.run");
  // The installer sits one new folder below TMPDIR, so two steps up lead back to it.
  EXPECT_EQ(fs::path(installer).parent_path().parent_path(), dir.path());
  struct stat folder {};
  ::stat(fs::path(installer).parent_path().c_str(), &folder);
  // Only the owner may list, enter or change the folder.
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
}

}  // namespace
}  // namespace velmo::shell
