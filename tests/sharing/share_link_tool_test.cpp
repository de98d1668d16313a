// rizi-import link against the backend fake: a link resolved, its blob downloaded, decrypted
// into the staging folder and previewed, or refused with the share's sentence, and the staging
// folder empty afterwards.

#include <gtest/gtest.h>

#include "platform/build_configuration.hpp"
#include "session_fixtures.hpp"
#include "share_fixtures.hpp"
#include "support/fake_services.hpp"
#include "support/shell.hpp"
#include "support/temp_dir.hpp"

namespace rizi::sharing {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using Json = nlohmann::ordered_json;

#if RIZI_DEVELOPMENT_SERVICES

// Expected for each damaged blob below, whether swapped, truncated, lengthened or written for
// another share: the tool prints this one sentence and doesn't say which check failed.
constexpr const char* kDamagedLink = "Dedo couldn\u2019t verify this shared session. The link may be damaged.";

// The good document as exactly `size` bytes: white space after the JSON pads it.
std::vector<std::uint8_t> documentOfSize(std::size_t size) {
    // The JSON has to fit within `size`, because resize would otherwise cut it short. The
    // expectation only reports that and the function goes on.
    auto bytes = bytesOf(goodDocument());
    EXPECT_LE(bytes.size(), size);
    bytes.resize(size, ' ');
    return bytes;
}

TEST(ShareLinkToolTest, ResolvesDownloadsAndPreviewsALinkOrSaysWhyNot) {
    const rizi::testing::TempDir dir;
    rizi::testing::FakeServices fake;
    const auto root = dir / "support";
    const auto key = dir / "notebook.key";
    // The same 32-byte key file serves the create command and every link run, so each run opens
    // the notebook made at the start.
    writeFile(key, someAudio(32));
    fs::permissions(key, fs::perms::owner_read | fs::perms::owner_write);
    const auto tokenFile = dir / "token";
    {
        // The token goes into the file byte for byte, without a line end.
        const auto token = fake.accessToken();
        writeFile(tokenFile, std::vector<std::uint8_t>(token.begin(), token.end()));
    }
    fs::permissions(tokenFile, fs::perms::owner_read | fs::perms::owner_write);
    // Shared by both tools: root, account and key must agree, or the import would not find the
    // notebook that create made.
    const std::string where = " --root " + rizi::testing::shellQuoted(root.string()) +
                              " --account account-7 --key-file " + rizi::testing::shellQuoted(key.string());
    ASSERT_EQ(rizi::testing::runShell(rizi::testing::shellQuoted(RIZI_NOTEBOOK_TOOL) + " create" + where).exitCode, 0);

    int made = 0;
    // A share of `plaintext` registered with the fake, written for `writtenFor` (the link's own
    // share unless another is named) and damaged as asked; its link.
    const auto share = [&](std::int64_t version, const std::vector<std::uint8_t>& plaintext,
                           const std::string& damage = "", std::optional<Uuid> writtenFor = std::nullopt) {
        DedoShareRoute route(Uuid::random(), {}, version);
        // The key depends on how many shares came before: the first gets 0, 3, 6 and so on, the
        // second 1, 4, 7. The cast wraps values above 255.
        for (std::size_t i = 0; i < route.key.size(); ++i) route.key[i] = static_cast<std::uint8_t>(i * 3 + made);
        // Copied after the key is filled in, so a blob for another share still has the right key
        // and version. Only the share ID it was written for differs from the link's.
        auto writer = route;
        if (writtenFor) writer.shareID = *writtenFor;
        const auto blob = dir / ("blob" + std::to_string(++made));
        writeShareBlob(writer, plaintext, blob, dir / "plain", damage);
        // Registered under the link's own share ID, even when the blob was written for another.
        fake.addShare({{"share_id", route.shareID.toLowerString()},
                       {"blob_file", blob.string()},
                       {"encryption_version", version}});
        return route.url();
    };
    const std::string preview = "id=7C0F5A2E-1111-4222-8333-444455556666\ntitle=Weekly check-in\n";
    struct Case {
        const char* name;
        std::string link;
        int status;
        std::string output;  // its beginning
    };
    // The shares are all made while this array is initialised, before the tool first runs. A chunk
    // holds 4,194,304 bytes of plaintext, so one byte more gives a second chunk; the swap case
    // needs that size to have two chunks to exchange.
    const Case cases[] = {
        {"exactly one chunk", share(2, documentOfSize(4'194'304)), 0, preview},
        {"one chunk and one byte", share(2, documentOfSize(4'194'305)), 0, preview},
        {"a version-1 link", share(1, bytesOf(goodDocument())), 0, preview},
        {"two chunks swapped", share(2, documentOfSize(4'194'305), "swap"), 1, kDamagedLink},
        {"a truncated blob", share(2, documentOfSize(4000), "truncate"), 1, kDamagedLink},
        {"a byte after the last chunk", share(2, documentOfSize(4000), "trailing"), 1, kDamagedLink},
        {"a blob of another share", share(2, documentOfSize(4000), "", Uuid::random()), 1, kDamagedLink},
        {"an unknown share", DedoShareRoute(Uuid::random(), {}, 2).url(), 1,
         "This Dedo link isn\u2019t available yet or no longer exists."},
        {"no share link", "https://elsewhere.example/s/x", 1, "This Dedo link is invalid."},
    };
    // Assignments in front of a command hold for that command alone, so the test's own environment
    // is unchanged. The trailing space separates them from the tool's path.
    const std::string environment = "RIZI_DEV_TRUSTED_CA=" + rizi::testing::shellQuoted(fake.caFile().string()) +
                                    " RIZI_DEV_SERVICES_PORT=" + std::to_string(fake.port()) + " ";
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto result = rizi::testing::runShell(environment + rizi::testing::shellQuoted(RIZI_IMPORT_TOOL) +
                                                    " link " + rizi::testing::shellQuoted(testCase.link) + where +
                                                    " --token-file " + rizi::testing::shellQuoted(tokenFile.string()));
        EXPECT_EQ(result.exitCode, testCase.status) << result.text;
        // Only the beginning is compared, so the preview may go on after its title.
        EXPECT_EQ(result.text.substr(0, testCase.output.size()), testCase.output);
        // The part after `#` is searched for. A link without `#` makes find return npos, and npos
        // + 1 wraps to 0, so the whole link must then be absent from the output.
        EXPECT_EQ(result.text.find(testCase.link.substr(testCase.link.find('#') + 1)), std::string::npos)
            << "the link's key is never printed";
    }
    // Checked once after all the runs, so a file left by either a preview or a refusal fails here.
    EXPECT_TRUE(filesBelow(root / "ViviRudadavEzuzivir" / "account-7" / "PendingDedoImports").empty())
        << "the staging folder is empty afterwards";
}

#endif

}  // namespace
}  // namespace rizi::sharing
