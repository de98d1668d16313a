// The update controller against the fake feed on loopback: archives are written and signed by an
// independent tool (make_update_archive.py), the install tree is a real folder with its
// "current" link, and the relaunch really starts the program the switch made current.

#include "settings/software_updates.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>

#include "base/clock.hpp"
#include "base/encoding.hpp"
#include "base/executor.hpp"
#include "base/http_client.hpp"
#include "settings/update_archive.hpp"
#include "store/user_defaults.hpp"
#include "support/fake_services.hpp"
#include "support/shell.hpp"
#include "support/temp_dir.hpp"

namespace rizi::settings {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFeed = "https://services.rizi.test/updates/feed.json";
// The fixture's public key belongs to this seed. The other one below makes signatures that are
// well formed but belong to a different key.
constexpr const char* kSeed = "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60";
constexpr const char* kOtherSeed = "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb";

// What the writer tool reports about an archive at the moment it is signed. Length and signature
// go into the feed and the public key into the controller, so a file changed afterwards no longer
// agrees with them.
struct SignedArchive {
    fs::path file;
    std::uint64_t length = 0;
    std::string signature;
    std::string publicKey;
};

// File and entries are quoted for the shell, but build and seed are not, so pass only plain words
// for those two. An entry is written as kind, name and, for links, a target, separated by colons:
// "symlink:lib:..".
SignedArchive makeArchive(const fs::path& file, const std::string& build, const char* seed,
                          const std::vector<std::string>& entries = {}) {
    std::string command = std::string("python3 ") + RIZI_UPDATE_ARCHIVE_WRITER + " " +
                          testing::shellQuoted(file.string()) + " --build " + build + " --seed " + seed;
    for (const auto& entry : entries) command += " --entry " + testing::shellQuoted(entry);
    const auto output = testing::runShell(command);
    EXPECT_EQ(output.exitCode, 0) << output.text;
    // A failed tool run does not stop here, since the exit code is only an EXPECT; output that is
    // not JSON then throws and fails the test.
    const auto made = nlohmann::json::parse(output.text);
    return {file, made.at("length").get<std::uint64_t>(), made.at("signature").get<std::string>(),
            made.at("public_key").get<std::string>()};
}

// The address ends in "update.tar", the name under which the tests hand the archive to the fake
// services; the two have to agree.
std::string feedFor(const SignedArchive& archive, const std::string& build, const std::string& version) {
    return nlohmann::ordered_json{{"version", version},
                                  {"build", build},
                                  {"length", archive.length},
                                  {"archive_url", "https://services.rizi.test/updates/archives/update.tar"},
                                  {"signature", archive.signature}}
        .dump();
}

// A file that cannot be opened reads as empty text.
std::string readText(const fs::path& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Holds the world around one controller: the install tree, the fake services, the stored defaults
// and the switches that its callbacks read. The callbacks capture the fixture, so a test changes
// safety, active or saveFailure in the middle of a run and the next call sees it. The defaults
// outlive a controller, which lets a second one stand for a restart.
class SoftwareUpdatesTest : public ::testing::Test {
protected:
    SoftwareUpdatesTest() {
        clock.drive(main);
        // The running build 100, installed as the tree a release install makes.
        const auto program = tree.versionsDirectory() / "100" / kInstalledProgram;
        fs::create_directories(program.parent_path());
        // The installed program is a script that appends its build and arguments to the marker
        // file, whose path it gets from the environment. The marker thus tells which build was
        // really started.
        std::ofstream(program) << "#!/bin/sh\nprintf '100 %s\\n' \"$*\" >> \"$RIZI_UPDATE_TEST_MARKER\"\n";
        fs::permissions(program, fs::perms::owner_all);
        // The link's target is relative, so it is resolved from the folder that holds the link.
        fs::create_directory_symlink("versions/100", tree.currentLink());
        ::setenv("RIZI_UPDATE_TEST_MARKER", marker.c_str(), 1);
        // The writer tool derives the public key from the seed, so a throwaway archive is made
        // just to learn it; this one is not served.
        publicKey = makeArchive(dir / "key.tar", "1", kSeed).publicKey;
    }

    // `installed`: started from the tree's build 100, else from a build folder outside any tree.
    std::unique_ptr<SoftwareUpdates> make(std::string feed = kFeed, bool installed = true) {
        SoftwareUpdatesDependencies dependencies;
        dependencies.defaults = &defaults;
        dependencies.main = &main;
        dependencies.clock = &clock;
        dependencies.http = http;
        dependencies.feedAddress = std::move(feed);
        // Taken when make() runs: a test that wants another key sets the member before the call.
        dependencies.publicKey = publicKey;
        dependencies.runningBuild = "100";
        // canonical() follows the "current" link, so the tree is located from the real path below
        // versions/100.
        dependencies.installTree =
            InstallTree::locate(installed ? fs::canonical(tree.program()) : dir / "build" / "bin" / "rizi-divirur");
        EXPECT_EQ(dependencies.installTree.has_value(), installed);
        dependencies.isApplicationActive = [this] { return active; };
        // Runs the program and waits for its exit, so the marker is complete once relaunched is
        // true.
        dependencies.relaunch = [this](const fs::path& program) {
            relaunched = testing::runShell(testing::shellQuoted(program.string()) + " --relaunched").exitCode == 0;
        };
        auto updates = std::make_unique<SoftwareUpdates>(std::move(dependencies));
        updates->configure([this] { return safety; },
                           [this]() -> Task<Result<void, std::string>> {
                               // Counts attempts, failed ones included, because it stands before
                               // the failure check.
                               ++saves;
                               if (saveFailure) co_return fail(*saveFailure);
                               co_return Result<void, std::string>{};
                           });
        return updates;
    }

    // Serves a newer build 200 signed with `seed`; `damage` changes the served file afterwards.
    void serveBuild200(const char* seed = kSeed, const std::function<void(const fs::path&)>& damage = {}) {
        const auto archive = makeArchive(dir / "update.tar", "200", seed);
        if (damage) damage(archive.file);
        // Uses the length and signature from before the damage, which is what makes a damaged file
        // disagree with its feed.
        fake.setUpdateFeed(feedFor(archive, "200", "2.0"), {{"update.tar", archive.file}});
    }

    void runUntilSettled(SoftwareUpdates& updates) {
        // An install that waits for a better moment counts as settled too: without that clause the
        // wait would go on for as long as the interaction stays open. The ASSERT leaves only this
        // helper, not the calling test.
        ASSERT_TRUE(main.runUntil([&] {
            return !updates.isUpdateSessionInProgress() && (!updates.isInteracting() || updates.hasDeferredInstall());
        }));
        main.runUntilIdle();
    }

    [[nodiscard]] std::vector<std::string> installedBuilds() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(tree.versionsDirectory())) {
            names.push_back(entry.path().filename().string());
        }
        // A directory is listed in no particular order, so the names are sorted before they are
        // compared.
        std::sort(names.begin(), names.end());
        return names;
    }

    testing::TempDir dir;
    testing::FakeServices fake;
    // Needs the fake services to exist already, as the tree and the marker need the temporary
    // folder. Keep those declared first.
    std::shared_ptr<http::Client> http = std::make_shared<http::Client>(fake.clientOptions());
    ManualExecutor main;
    FakeClock clock;
    store::InMemoryUserDefaults defaults;
    InstallTree tree{dir / "install"};
    fs::path marker = dir / "started.txt";
    std::string publicKey;
    SoftwareUpdateSafety safety;
    std::optional<std::string> saveFailure;
    int saves = 0;
    bool active = true;
    bool relaunched = false;
};

TEST(UpdateFeedTest, VersionsCompareAsReleasesDo) {
    using std::strong_ordering;
    struct Case {
        const char* left;
        const char* right;
        strong_ordering order;
    };
    for (const auto& [left, right, order] : std::vector<Case>{
             {"100", "99", strong_ordering::greater},
             {"1.10", "1.9", strong_ordering::greater},
             {"1.0.1", "1.0", strong_ordering::greater},
             {"1.0b1", "1.0", strong_ordering::less},
             {"1.0b2", "1.0b10", strong_ordering::less},
             {"1.0rc1", "1.0b9", strong_ordering::greater},
             {"2.0", "2.0", strong_ordering::equal},
             {"0010", "9", strong_ordering::greater},
             {"123456789012345678901234567890", "123456789012345678901234567889", strong_ordering::greater},
         }) {
        // Runs of digits compare as numbers of any length: 10 beats 9 in "1.10", leading zeros do
        // not count, and two 30-digit numbers that differ in the last digit are still told apart.
        // Letters after a number make a version older than the plain one, and b stands before rc.
        EXPECT_EQ(compareVersions(left, right), order) << left << " vs " << right;
        // Comparing 0 with an ordering turns it around, so greater becomes less and equal stays:
        // each pair is checked in both directions.
        EXPECT_EQ(compareVersions(right, left), 0 <=> order) << right << " vs " << left;
    }
}

TEST(UpdateFeedTest, OnlyAWholeWellTypedFeedReads) {
    const std::string signature = encoding::base64Encode(std::vector<std::uint8_t>(64, 7));
    nlohmann::ordered_json valid{{"version", "2.0"},       {"build", "200"},
                                 {"length", 1024},         {"archive_url", "https://example.org/a.tar"},
                                 {"signature", signature}, {"notes", "ignored"}};
    // The additional "notes" key is ignored, so a feed may carry keys that this reader does not
    // know.
    const auto item = decodeUpdateFeed(valid.dump());
    ASSERT_TRUE(item);
    EXPECT_EQ(item->build, "200");
    EXPECT_EQ(item->length, 1024U);
    EXPECT_EQ(decodeUpdateFeed(encodeUpdateFeed(*item)).value(), *item);

    const std::vector<std::pair<const char*, nlohmann::ordered_json>> refused = {
        {"build", 200},
        {"build", "../200"},
        {"build", "2/0"},
        {"build", ""},
        {"length", "1024"},
        {"length", -1},
        {"length", 0},
        {"length", 1.5},
        {"archive_url", "http://example.org/a.tar"},
        {"archive_url", "https:///a.tar"},
        {"signature", encoding::base64Encode(std::vector<std::uint8_t>(63, 7))},
        {"signature", "not base64!"},
        {"version", nullptr},
    };
    for (const auto& [key, value] : refused) {
        // Each case starts from a fresh copy of the valid feed and spoils one key, so the refusal
        // comes from that key. The build must be a plain name because it also becomes a folder
        // under versions, where "../200" or "2/0" would lead elsewhere.
        auto feed = valid;
        feed[key] = value;
        EXPECT_FALSE(decodeUpdateFeed(feed.dump())) << key << " = " << value.dump();
    }
    auto missing = valid;
    missing.erase("signature");
    EXPECT_FALSE(decodeUpdateFeed(missing.dump()));
    EXPECT_FALSE(decodeUpdateFeed("[]"));
}

TEST_F(SoftwareUpdatesTest, ABuildWithoutAUsableFeedOrKeySaysSoAndNeverChecks) {
    for (const std::string feed : {"", "$(RIZI_UPDATE_FEED_URL)", "http://services.rizi.test/feed.json",
                                   "https:///feed.json", "https://services.rizi.test/$(FEED)"}) {
        auto updates = make(feed);
        EXPECT_EQ(updates->status(), kUnconfiguredText) << feed;
        EXPECT_FALSE(updates->isConfigured());
        EXPECT_FALSE(updates->canCheckForUpdates());
        // Asking anyway must change nothing; the empty request log at the end covers all the
        // controllers made in this test.
        updates->checkForUpdates();
        EXPECT_EQ(updates->status(), kUnconfiguredText) << feed;
    }
    // The feed is back to the good default here, so the key alone makes the build unconfigured.
    publicKey = "$(RIZI_UPDATE_PUBLIC_KEY)";
    EXPECT_EQ(make()->status(), kUnconfiguredText);
    publicKey = "c2hvcnQ=";
    EXPECT_EQ(make()->status(), kUnconfiguredText);
    EXPECT_TRUE(fake.log().empty());
}

TEST_F(SoftwareUpdatesTest, AProgramOutsideAnInstallTreeSaysItCannotUpdateItself) {
    // The program really exists, and feed and key are good, so its place outside a tree is the
    // only reason left for the refusal.
    fs::create_directories(dir / "build" / "bin");
    std::ofstream(dir / "build" / "bin" / "rizi-divirur") << "#!/bin/sh\n";
    auto updates = make(kFeed, false);
    EXPECT_FALSE(updates->isConfigured());
    EXPECT_EQ(updates->status(), kNotInstalledText);
    updates->checkForUpdates();
    EXPECT_EQ(updates->status(), kNotInstalledText);
    EXPECT_FALSE(updates->canCheckForUpdates());
    EXPECT_TRUE(fake.log().empty());
}

TEST_F(SoftwareUpdatesTest, ANewerBuildIsRemindedOnceAlsoAcrossRestarts) {
    serveBuild200();
    // Twenty builds reminded before: with 200 the greatest twenty in plain text order stay.
    nlohmann::json earlier = nlohmann::json::array();
    // Builds 101 to 120 fill the list. Adding "200" makes 21 entries, and "101", the least as
    // text, drops out.
    for (int build = 101; build <= 120; ++build) earlier.push_back(std::to_string(build));
    defaults.setString(kRemindedBuildsKey, earlier.dump());
    {
        auto updates = make();
        ASSERT_TRUE(updates->isConfigured());
        EXPECT_TRUE(updates->canCheckForUpdates());
        updates->refreshAfterUnlock();
        runUntilSettled(*updates);
        EXPECT_EQ(updates->availableVersion(), "2.0");
        EXPECT_EQ(updates->status(), "Version 2.0 is available.");
        EXPECT_TRUE(updates->showsReminder());
        EXPECT_TRUE(updates->blocksSessionStart());
        updates->dismissReminder();  // "Later"
        // Three intervals pass, and the dismissed reminder must stay away through them.
        clock.advance(kRefreshInterval * 3);
        EXPECT_FALSE(updates->showsReminder());
    }
    EXPECT_EQ(defaults.string(kAvailableBuildKey), "200");
    auto kept = earlier;
    kept.erase(kept.begin());
    kept.push_back("200");
    EXPECT_EQ(defaults.string(kRemindedBuildsKey), kept.dump());

    // The new controller shares only the stored defaults with the one that ended with the block
    // above. The version is read from there, before any check has run.
    auto restarted = make();
    EXPECT_EQ(restarted->availableVersion(), "2.0") << "\"Update Now\" shows at once";
    clock.advance(kRefreshInterval);
    restarted->refreshAfterUnlock();
    runUntilSettled(*restarted);
    EXPECT_FALSE(restarted->showsReminder()) << "the build was reminded before the restart";
}

TEST_F(SoftwareUpdatesTest, TheReminderWaitsForAnActiveProgramAndASafeMoment) {
    serveBuild200();
    auto updates = make();
    active = false;
    updates->refreshAfterUnlock();
    runUntilSettled(*updates);
    EXPECT_FALSE(updates->showsReminder());
    active = true;
    safety.recording = true;
    // Setting a flag tells the controller nothing. The advancing clock gives it the occasion to
    // ask its callbacks again, so each change here is followed by one interval.
    clock.advance(kRefreshInterval);
    EXPECT_FALSE(updates->showsReminder());
    safety.recording = false;
    clock.advance(kRefreshInterval);
    EXPECT_TRUE(updates->showsReminder());
    safety.writingData = true;
    clock.advance(kRefreshInterval);
    EXPECT_FALSE(updates->showsReminder()) << "an open reminder closes once the moment is unsafe";
    EXPECT_FALSE(updates->canCheckForUpdates());
}

TEST_F(SoftwareUpdatesTest, ARunningBuildAsNewAsTheFeedIsUpToDate) {
    const auto archive = makeArchive(dir / "update.tar", "100", kSeed);
    fake.setUpdateFeed(feedFor(archive, "100", "1.0"), {{"update.tar", archive.file}});
    // The remembered build equals the running one, so it is not offered even before the check, and
    // the check then removes it from the defaults.
    defaults.setString(kAvailableBuildKey, "100");  // remembered from before this build ran
    auto updates = make();
    EXPECT_FALSE(updates->availableVersion());
    updates->checkForUpdates();
    runUntilSettled(*updates);
    EXPECT_EQ(updates->status(), "You’re up to date.");
    EXPECT_FALSE(defaults.string(kAvailableBuildKey));
}

TEST_F(SoftwareUpdatesTest, AnInstallDuringARecordingWaitsThenSwitchesAndRelaunchesIntoTheNewBuild) {
    serveBuild200();
    auto updates = make();
    // Without a known newer build this call only looks for one. Once the version is known, the
    // same call means install, as further down.
    updates->checkForUpdates();  // finds 2.0
    runUntilSettled(*updates);
    ASSERT_EQ(updates->availableVersion(), "2.0");

    safety.recording = true;
    updates->checkForUpdates();
    EXPECT_EQ(updates->status(), kBusyText) << "asked during a recording";

    safety.recording = false;
    std::vector<double> progress;
    // Samples the share at each change signal. It has a value only during the download, so the
    // list holds just those moments, from 0.0 up to 1.0.
    const auto watching = updates->changed.connect([&] {
        if (const auto share = updates->downloadProgress()) progress.push_back(*share);
    });
    updates->checkForUpdates();  // "Update Now"
    EXPECT_EQ(updates->status(), "Preparing update…");
    // The main executor has not run since the call above, so the download is still to come when
    // the recording starts. The update is fetched, but the install has to wait, and nothing is
    // saved yet.
    safety.recording = true;  // a session starts while the update downloads
    runUntilSettled(*updates);
    EXPECT_TRUE(updates->hasDeferredInstall());
    EXPECT_EQ(updates->status(), kBusyText);
    EXPECT_EQ(saves, 0);
    ASSERT_FALSE(progress.empty()) << "the download shows its progress";
    EXPECT_EQ(progress.front(), 0.0);
    EXPECT_EQ(progress.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_FALSE(updates->downloadProgress()) << "no bar once the download is over";
    EXPECT_EQ(tree.currentBuild(), "100");
    EXPECT_FALSE(relaunched);

    safety.recording = false;
    // The moment is right now, but the save fails. The install stays deferred and the link stays
    // on 100, so the user can ask again.
    saveFailure = "The disk is full.";
    updates->checkForUpdates();
    main.runUntilIdle();
    EXPECT_EQ(updates->status(), std::string(kSaveFailedText) + "The disk is full.");
    EXPECT_TRUE(updates->hasDeferredInstall());
    EXPECT_EQ(tree.currentBuild(), "100");

    saveFailure.reset();
    updates->checkForUpdates();  // the retry saves, then installs
    main.runUntilIdle();
    // One failed and one successful attempt. The switch to 200 comes only after a save that
    // worked.
    EXPECT_EQ(saves, 2);
    EXPECT_TRUE(updates->isInstalling());
    EXPECT_EQ(tree.currentBuild(), "200");
    // The old build's folder is kept beside the new one; only the link has moved.
    EXPECT_EQ(installedBuilds(), (std::vector<std::string>{"100", "200"}));
    ASSERT_TRUE(relaunched);
    // The marker holds this one line, so build 200 was started once and build 100 not at all.
    EXPECT_EQ(readText(marker), "200 --relaunched\n");
    EXPECT_EQ(readText(tree.versionsDirectory() / "200" / "share" / "build.txt"), "200");
}

TEST_F(SoftwareUpdatesTest, AnArchiveThatDoesNotVerifyIsRefusedAndTheTreeStaysAsItWas) {
    struct Case {
        const char* name;
        const char* seed;
        std::function<void(const fs::path&)> damage;
    };
    // The tampered file keeps its length and differs only in content, so the signature has to
    // catch it. The next two differ in length, by 512 bytes less and 4 more. The last is intact
    // but signed with the other seed.
    const std::vector<Case> cases = {
        {"tampered", kSeed,
         [](const fs::path& file) {
             std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
             stream.seekp(600);
             stream.put('X');
         }},
        {"truncated", kSeed, [](const fs::path& file) { fs::resize_file(file, fs::file_size(file) - 512); }},
        {"longer", kSeed, [](const fs::path& file) { std::ofstream(file, std::ios::app) << "more"; }},
        {"wrong signature", kOtherSeed, {}},
    };
    for (const auto& [name, seed, damage] : cases) {
        SCOPED_TRACE(name);
        serveBuild200(seed, damage);
        // A remembered newer build makes the call below install right away, without a first round
        // that only finds it. The cases share one tree, so each must leave it unchanged for the
        // next.
        defaults.setString(kAvailableBuildKey, "200");
        defaults.setString(kAvailableVersionKey, "2.0");
        auto updates = make();
        updates->checkForUpdates();
        runUntilSettled(*updates);
        EXPECT_EQ(updates->status(), "The downloaded update could not be verified and was not installed.");
        EXPECT_FALSE(updates->isInstalling());
        EXPECT_FALSE(updates->hasDeferredInstall());
        EXPECT_TRUE(updates->canCheckForUpdates());
        EXPECT_EQ(tree.currentBuild(), "100");
        EXPECT_EQ(installedBuilds(), std::vector<std::string>{"100"});
        // is_empty() throws when the folder does not exist, so the folder must remain while the
        // refused archive is gone from it.
        EXPECT_TRUE(fs::is_empty(tree.downloadsDirectory()));
        EXPECT_FALSE(relaunched);
        EXPECT_EQ(saves, 0);
    }
}

TEST_F(SoftwareUpdatesTest, UnpackingRefusesEntriesThatReachOutOfTheTree) {
    // A link's target counts from the folder of the link: from bin, "../../.." goes up to the
    // destination, then to its parent, then one further. Absolute targets and hard links are
    // refused as well, and so is a name that the archive already holds.
    const std::vector<std::vector<std::string>> refused = {
        {"file:../escaped"},
        {"file:/tmp/absolute-update-entry"},
        {"symlink:bin/up:../../.."},
        {"symlink:bin/root:/etc"},
        {"symlink:lib:.."},
        {"hardlink:bin/copy:bin/rizi-divirur"},
        {"file:bin/rizi-divirur"},          // a name given twice
        {"symlink:lib:bin", "file:lib/x"},  // written through a link
        {"symlink:x:y/..", "symlink:y:."},  // each stays inside alone; together x is the parent
    };
    for (const auto& entries : refused) {
        SCOPED_TRACE(entries.front());
        const auto archive = makeArchive(dir / "evil.tar", "200", kSeed, entries);
        const auto destination = dir / "unpacked";
        // Called directly, with no signature involved: the rules for names and links have to hold
        // on their own, even for an archive made with the right seed.
        EXPECT_FALSE(unpackUpdateArchive(archive.file, destination));
        // Removes what a refused archive may have left, so that the next case starts without the
        // folder; a path that does not exist is no error here.
        fs::remove_all(destination);
        EXPECT_FALSE(fs::exists(dir / "escaped"));
    }
    EXPECT_FALSE(fs::exists("/tmp/absolute-update-entry"));
    // Links that stay inside are kept as they were written.
    const auto archive = makeArchive(dir / "fine.tar", "200", kSeed,
                                     {"symlink:bin/current:rizi-divirur", "symlink:share/program:../bin/rizi-divirur"});
    ASSERT_TRUE(unpackUpdateArchive(archive.file, dir / "fine"));
    // read_symlink() gives the target as written, while canonical() below follows the link to the
    // file. Together they show that the text is kept and that it leads to the program.
    EXPECT_EQ(fs::read_symlink(dir / "fine" / "bin" / "current"), "rizi-divirur");
    EXPECT_EQ(fs::canonical(dir / "fine" / "share" / "program"), fs::canonical(dir / "fine" / "bin" / "rizi-divirur"));
}

}  // namespace
}  // namespace rizi::settings
