// Share links resolved with the backend fake and their blobs downloaded and opened into an open
// notebook's staging folder: the requests as sent, the resolve statuses, the replies a road
// refuses, the download's checks, and what each failure leaves behind (nothing).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/encoding.hpp"
#include "common/tool_notebook.hpp"
#include "platform/build_configuration.hpp"
#include "sealing/vault_files.hpp"
#include "session_fixtures.hpp"
#include "share_fixtures.hpp"
#include "sharing/share_link_service.hpp"
#include "support/fake_services.hpp"
#include "support/temp_dir.hpp"

namespace rizi::sharing {
namespace {

namespace fs = std::filesystem;
using Link = DedoShareLinkError;
using Json = nlohmann::ordered_json;

// Checks the share link service directly, without a coordinator. share() encrypts a plaintext and
// registers it with the backend fake, service() builds a service over the fixture's current state,
// and the notebook's runner finishes the coroutine. Version 2 yields a sealed file in the
// notebook's staging folder, while version 1 yields bytes in memory through openV1(). Tests vary
// the token, the lock and the free space by setting fields before the call, and the fake's reply
// through extra members.
class ShareLinkServiceTest : public ::testing::Test {
protected:
    ShareLinkServiceTest() {
        notebook = std::make_unique<rizi::tools::ToolNotebook>(dir.path() / "root", "account-7",
                                                               crypto::SymmetricKey::generate());
        EXPECT_FALSE(notebook->open(true));
        token = fake.accessToken();
    }
    ~ShareLinkServiceTest() override { static_cast<void>(notebook->close()); }

    // Each call returns a new service whose callbacks read token, unlocked and capacity through
    // this, so a field changed between two calls takes effect without rebuilding anything. The
    // service must not outlive the fixture.
    [[nodiscard]] DedoShareLinkService service() {
        return DedoShareLinkService({.tokenProvider = [this]() -> Task<Result<std::string, std::string>> {
                                         // An empty token stands for a signed-out user. The
                                         // service reports this as notAuthenticated, not with the
                                         // text given here.
                                         if (token.empty()) co_return fail(std::string("signed out"));
                                         co_return token;
                                     },
                                     .client = &client,
                                     .baseURL = std::string(platform::build::kBackendOrigin) + "/functions/v1",
                                     .anonKey = "anon-key",
                                     .notebookUnlocked = [this] { return unlocked; },
                                     .availableCapacity = [this](const fs::path&) { return capacity; }});
    }

    // A share registered with the fake: the independent writer's blob of `plaintext`.
    DedoShareRoute share(std::int64_t version, const std::vector<std::uint8_t>& plaintext,
                         Json extra = Json::object()) {
        DedoShareRoute route(Uuid::random(), {}, version);
        // The key runs 3, 8, 13 up to 158 and is the same for every share. Shares differ by their
        // random identifier, which also names the blob file.
        for (std::size_t i = 0; i < route.key.size(); ++i) route.key[i] = static_cast<std::uint8_t>(i * 5 + 3);
        const auto blob = dir.path() / (route.shareID.toString() + ".blob");
        testing::writeShareBlob(route, plaintext, blob, dir.path() / "plain");
        // By default the reply's encryption version agrees with the link's.
        Json entry = {
            {"share_id", route.shareID.toLowerString()}, {"blob_file", blob.string()}, {"encryption_version", version}};
        // Overrides let the reply contradict the link or the blob. With version 2 and
        // {"encryption_version", 1}, the blob is still written as version 2 but the fake announces
        // version 1.
        entry.update(extra);
        fake.addShare(entry);
        return route;
    }

    // The version-1 road, its plaintext copied out (the notebook's runner hands results by copy).
    Result<std::vector<std::uint8_t>, ShareRoadError> openV1(const DedoShareRoute& route) {
        // The lambda captures nothing and takes both arguments by value, so they live in the
        // coroutine's frame. References to the caller's temporary service could dangle if the task
        // were finished later.
        auto opening = [](DedoShareLinkService road,
                          DedoShareRoute link) -> Task<Result<std::vector<std::uint8_t>, ShareRoadError>> {
            auto opened = co_await road.downloadAndDecryptV1(link);
            if (!opened) co_return fail(opened.error());
            co_return std::vector<std::uint8_t>(opened->data(), opened->data() + opened->size());
        };
        return notebook->finish(opening(service(), route));
    }

    [[nodiscard]] std::vector<fs::path> staged() const {
        return testing::filesBelow(notebook->accountRoot / "PendingDedoImports");
    }

    // The pattern repeats every 253 bytes, which does not line up with power-of-two block sizes.
    // Blocks put in the wrong order would therefore show: the byte at offset 4,194,304 is 70, not
    // 0 as at the start.
    static std::vector<std::uint8_t> plaintextOf(std::size_t size) {
        std::vector<std::uint8_t> bytes(size);
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i % 253);
        return bytes;
    }

    rizi::testing::TempDir dir;
    rizi::testing::FakeServices fake;
    http::Client client{fake.clientOptions()};
    std::unique_ptr<rizi::tools::ToolNotebook> notebook;
    std::string token;
    bool unlocked = true;
    // Left empty, it reports no figure for the free space, and downloads still go ahead; only the
    // storage test sets a number.
    std::optional<std::uint64_t> capacity;
};

TEST_F(ShareLinkServiceTest, AVersionTwoLinkBecomesOneSealedSessionFileInTheStagingFolder) {
    // One byte more than 4 MiB, so the content does not end on that boundary and the last byte has
    // to survive the round trip on its own.
    const auto plaintext = plaintextOf(4'194'305);
    const auto route = share(2, plaintext);
    auto file = notebook->finish(service().downloadAndDecrypt(route));
    ASSERT_TRUE(file) << file.error().description();
    EXPECT_EQ(staged(), std::vector<fs::path>{*file});
    EXPECT_EQ(file->extension(), ".dedo");
    // Reading through the vault shows that the staged file is sealed in the form the notebook
    // itself reads, not stored as plain bytes.
    auto opened = sealing::readVaultFile(*file);
    ASSERT_TRUE(opened);
    // Both ranges are given with their ends, so a file of the wrong length fails as well as one
    // with wrong bytes.
    EXPECT_TRUE(std::equal(plaintext.begin(), plaintext.end(), opened->data(), opened->data() + opened->size()));

    const auto log = fake.log();
    // Exactly two requests go out: the resolve call, then the download from the address it
    // returned.
    ASSERT_EQ(log.size(), 2U);
    EXPECT_EQ(log[0]["path"], "/functions/v1/dedo-share-resolve");
    // Comparing the whole body ensures that the identifier, in lower case, is all that is sent.
    // The key from the link must not reach the backend.
    EXPECT_EQ(Json::parse(log[0]["body"].get<std::string>()), (Json{{"share_id", route.shareID.toLowerString()}}));
    EXPECT_EQ(log[0]["headers"]["authorization"], "Bearer " + token);
    EXPECT_EQ(log[0]["headers"]["apikey"], "anon-key");
    EXPECT_EQ(log[1]["method"], "GET");
    EXPECT_FALSE(log[1]["headers"].contains("authorization")) << "the download carries no headers";
}

TEST_F(ShareLinkServiceTest, AVersionOneLinkOpensInMemory) {
    const auto plaintext = plaintextOf(1000);
    const auto route = share(1, plaintext, {{"encryption_version", 1}});
    auto opened = openV1(route);
    ASSERT_TRUE(opened) << opened.error().description();
    EXPECT_EQ(*opened, plaintext);
    // Version 1 never touches the staging folder, even when it succeeds.
    EXPECT_TRUE(staged().empty());
}

TEST_F(ShareLinkServiceTest, EachRefusalIsItsErrorAndLeavesNothingStaged) {
    const auto small = plaintextOf(100);
    struct Case {
        const char* name;
        std::int64_t version;
        Json extra;
        Link error;
    };
    // The size cases sit just past a limit: 525,336,577 is 501 MiB plus one byte and 53,477,377 is
    // 51 MiB plus one. In the short-download cases the reply claims one byte too many. A version-2
    // blob of 100 bytes takes 100 + 24 + 32 = 156, so 157 is announced; for version 1 the
    // announced size is 129. Size limits are refused as an unsupported format, a wrong length as
    // an integrity failure.
    const Case cases[] = {
        {"401", 2, {{"status", 401}}, Link::notAuthenticated},
        {"410", 2, {{"status", 410}}, Link::expired},
        {"413", 2, {{"status", 413}}, Link::tooLarge},
        {"422", 2, {{"status", 422}}, Link::unsupportedFormat},
        {"403", 2, {{"status", 403}}, Link::server},
        {"500", 2, {{"status", 500}}, Link::server},
        {"503", 2, {{"status", 503}}, Link::server},
        {"another encryption version", 2, {{"encryption_version", 1}}, Link::unsupportedFormat},
        {"a version-1 link with a version-2 reply", 1, {{"encryption_version", 2}}, Link::unsupportedFormat},
        {"another document version", 2, {{"document_version", 2}}, Link::unsupportedFormat},
        {"no size", 2, {{"encrypted_size_bytes", 0}}, Link::unsupportedFormat},
        {"a negative size", 2, {{"encrypted_size_bytes", -1}}, Link::unsupportedFormat},
        {"past the version-2 limit", 2, {{"encrypted_size_bytes", 525'336'577}}, Link::unsupportedFormat},
        {"past the version-1 limit",
         1,
         {{"encryption_version", 1}, {"encrypted_size_bytes", 53'477'377}},
         Link::unsupportedFormat},
        {"a download one byte short", 2, {{"encrypted_size_bytes", 100 + 24 + 32 + 1}}, Link::integrityFailure},
        {"a version-1 download one byte short",
         1,
         {{"encryption_version", 1}, {"encrypted_size_bytes", 129}},
         Link::integrityFailure},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto route = share(testCase.version, small, testCase.extra);
        // The link's version picks the road: version 2 stages a file, version 1 opens in memory.
        // Both report the same error type, so one table serves them.
        const auto error = testCase.version == 2 ? notebook->finish(service().downloadAndDecrypt(route)).error()
                                                 : openV1(route).error();
        EXPECT_EQ(error, ShareRoadError{testCase.error});
        EXPECT_TRUE(staged().empty());
    }
    // This route was never registered with the fake, so it stands for a share that does not exist.
    const DedoShareRoute unknown(Uuid::random(), {}, 2);
    EXPECT_EQ(notebook->finish(service().downloadAndDecrypt(unknown)).error(), ShareRoadError{Link::unavailable});
}

TEST_F(ShareLinkServiceTest, ADownloadThatIsNotAnsweredFailsByItsRoad) {
    const auto v2 = share(2, plaintextOf(10));
    const auto v1 = share(1, plaintextOf(10), {{"encryption_version", 1}});
    // Only the storage path is scripted, so both resolve calls succeed and the failure falls on
    // the downloads. Two replies are enough for one download on each road.
    fake.script({.path = "/storage/v1/shares/", .status = 404, .times = 2, .pathPrefix = true});
    // The same 404 is read differently by the two roads: version 2 calls it an integrity failure,
    // version 1 a network error.
    EXPECT_EQ(notebook->finish(service().downloadAndDecrypt(v2)).error(), ShareRoadError{Link::integrityFailure});
    EXPECT_EQ(openV1(v1).error(), ShareRoadError{Link::network});
    EXPECT_TRUE(staged().empty());
}

TEST_F(ShareLinkServiceTest, NothingIsSentWithoutATokenOrWhileLocked) {
    const auto route = share(2, plaintextOf(10));
    fake.resetLog();
    token.clear();
    EXPECT_EQ(notebook->finish(service().downloadAndDecrypt(route)).error(), ShareRoadError{Link::notAuthenticated});
    token = fake.accessToken();
    fake.resetLog();
    unlocked = false;
    // The token is valid again here, so the refusal comes from the lock alone. The service reports
    // it as a network error.
    EXPECT_EQ(notebook->finish(service().downloadAndDecrypt(route)).error(), ShareRoadError{Link::network});
    EXPECT_TRUE(fake.log().empty());
}

TEST_F(ShareLinkServiceTest, TheDownloadNeedsTwiceTheBlobAnd64MiBFree) {
    const auto route = share(2, plaintextOf(100));
    // A blob of 156 bytes needs 2 * 156 + 67,108,864 = 67,109,176 bytes free.
    const std::uint64_t needed = 2 * (100 + 24 + 32) + 67'108'864;
    // One byte below the limit is refused and the exact amount is accepted, so the check is "at
    // least". The refusal is an import error rather than a link error; ShareRoadError can hold
    // either.
    capacity = needed - 1;
    EXPECT_EQ(notebook->finish(service().downloadAndDecrypt(route)).error(),
              ShareRoadError{DedoSessionImportError::of(DedoSessionImportError::Kind::insufficientStorage)});
    capacity = needed;
    EXPECT_TRUE(notebook->finish(service().downloadAndDecrypt(route)));
}

TEST(ResolveReplyTest, ReadsEitherSpellingAndNeedsEveryMember) {
    // The members are the address, the document version, the encryption version and the size in
    // bytes. The two versions differ here so that swapping them would fail.
    const ResolveResult expected{"https://x.test/b", 1, 2, 99};
    EXPECT_EQ(decodeResolveReply(R"({"result":{"download_url":"https://x.test/b","document_version":1,)"
                                 R"("encryption_version":2,"encrypted_size_bytes":99,"extra":true}})"),
              expected);
    EXPECT_EQ(decodeResolveReply(R"({"result":{"downloadUrl":"https://x.test/b","documentVersion":1,)"
                                 R"("encryptionVersion":2,"encryptedSizeBytes":99}})"),
              expected);
    // The bodies fail in turn for no result, a missing size, an address that is a number, a
    // version given as a string, and text that is not JSON. Numbers in quotes are not converted.
    for (const char* body : {R"({})",
                             R"({"result":{"download_url":"https://x.test/b","document_version":1,)"
                             R"("encryption_version":2}})",
                             R"({"result":{"download_url":7,"document_version":1,"encryption_version":2,)"
                             R"("encrypted_size_bytes":99}})",
                             R"({"result":{"download_url":"u","document_version":"1","encryption_version":2,)"
                             R"("encrypted_size_bytes":99}})",
                             "not json"}) {
        EXPECT_FALSE(decodeResolveReply(body)) << body;
    }
}

}  // namespace
}  // namespace rizi::sharing
