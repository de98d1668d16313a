/*
 * Checks, without a network or files, how answers of the backup service become values or errors
 * and how request bodies and object paths are built. Each test hands literal status codes and
 * strings straight to the functions and compares the result, so no test depends on another. The
 * sample upload and object names come from a shared header, and the refusal cases bend one of them
 * at a time. Text is compared byte for byte where bodies are written, so a change in key order or
 * spacing fails here.
 */
#include "backup/backup_service_messages.hpp"

#include <gtest/gtest.h>

#include <string>

#include "service_identifiers.hpp"

namespace rizi::backup {
namespace {

using testing::kUpload;

// Builds an answer in which everything but the three identifiers is fixed, so a refusal can be
// blamed on the identifier a caller changed. The values are spliced in without JSON escaping, so
// one with a quote or backslash would break the JSON itself.
std::string currentJSON(const std::string& id, const std::string& manifest, const std::string& object) {
    return R"({"exists":true,"revision":3,"current":{"id":")" + id + R"(","manifest":")" + manifest +
           R"(","objects":[")" + object + R"("],"committed":"2026-12-01T10:00:00Z"}})";
}

TEST(BackupServiceMessagesTest, EveryStatusMapsToItsBodyOrItsSentence) {
    struct Case {
        long status;
        std::string body;
        std::optional<ServiceRefusal::Kind> refusal;  // none: the body (200) or an expired upload
        bool expired = false;
    };
    using Kind = ServiceRefusal::Kind;
    // The status is judged before the body: 201 and 204 are refused although they are successes in
    // HTTP, and UPLOAD_EXPIRED under a 403 still means not authorized. Under a 409 the body
    // decides. An object whose error is UPLOAD_EXPIRED counts as expired, also with an extra
    // string member, but a number beside it, an array, bare text or an empty body falls back to a
    // conflict.
    const Case cases[] = {
        {200, "{\"a\":1}", std::nullopt},
        {201, "{}", Kind::unavailable},
        {204, "", Kind::unavailable},
        {500, "{}", Kind::unavailable},
        {404, "", Kind::unavailable},
        {403, "{\"error\":\"UPLOAD_EXPIRED\"}", Kind::notAuthorized},
        {409, R"({"error":"UPLOAD_EXPIRED"})", std::nullopt, true},
        {409, R"({"error":"UPLOAD_EXPIRED","detail":"gone"})", std::nullopt, true},
        {409, R"({"error":"UPLOAD_EXPIRED","age":3})", Kind::conflict},
        {409, R"({"error":"REVISION_MOVED"})", Kind::conflict},
        {409, R"(["UPLOAD_EXPIRED"])", Kind::conflict},
        {409, "UPLOAD_EXPIRED", Kind::conflict},
        {409, "", Kind::conflict},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        auto checked = checkResponse(c.status, c.body);
        if (c.status == 200) {
            ASSERT_TRUE(checked);
            EXPECT_EQ(*checked, c.body);
        } else if (c.expired) {
            ASSERT_FALSE(checked);
            EXPECT_TRUE(checked.error().is(TransferError::expired));
        } else {
            ASSERT_FALSE(checked);
            // Has to stop the test on null, as the next line dereferences the pointer. The table's
            // refusal is set in each row that gets here, because the rows without one are the 200
            // and the expired uploads, handled above.
            ASSERT_NE(checked.error().refusal(), nullptr);
            EXPECT_EQ(checked.error().refusal()->kind, *c.refusal);
        }
    }
    // The bodies are empty, so these sentences cannot have been taken from the server's answer.
    EXPECT_EQ(checkResponse(500, "").error().description(),
              "Backup is unavailable. Your local notebook is safe; Dedo will retry.");
    EXPECT_EQ(checkResponse(409, "").error().description(),
              "The server notebook changed. Backup paused to protect your local changes.");
    EXPECT_EQ(checkResponse(403, "").error().description(),
              "This computer is no longer authorized to back up this notebook. Local changes have been kept.");
}

TEST(BackupServiceMessagesTest, StatusAnswersDecodeOnlyWithTheirRequiredKeysAndSoundIdentifiers) {
    auto bare = decodeRemoteStatus(R"({"exists":false})");
    ASSERT_TRUE(bare) << bare.error().description();
    // An absent notebook decodes to the default-constructed status, so a changed default member
    // value would also change what this answer means.
    EXPECT_EQ(*bare, vault::NotebookRemoteStatus{});

    // The unknown key "extra" must be ignored, whatever its type, and the fraction of a second in
    // "committed" must come through as the same text.
    auto full = decodeRemoteStatus(
        R"({"exists":true,"notebook":"n","envelope":"e","publicKey":"k","epoch":2,"revision":3,"extra":[1],)"
        R"("current":{"id":")" +
        kUpload + R"(","manifest":")" + testing::kObjectName + R"(","objects":[")" + testing::kOtherObjectName +
        R"("],"committed":"2026-12-01T10:00:00.5Z"}})");
    ASSERT_TRUE(full) << full.error().description();
    EXPECT_EQ(full->epoch, 2);
    EXPECT_EQ(full->revision, 3);
    ASSERT_TRUE(full->current);
    EXPECT_EQ(full->current->objects, std::vector<std::string>{testing::kOtherObjectName});
    EXPECT_EQ(full->current->committed, "2026-12-01T10:00:00.5Z");

    // Identifiers that would become path segments or folder names.
    const std::string refused[] = {
        "{}",
        R"({"exists":"true"})",
        R"({"exists":true,"revision":1.5})",
        R"({"exists":true,"current":{"id":")" + kUpload + R"("}})",
        currentJSON("../../etc", testing::kObjectName, testing::kOtherObjectName),
        currentJSON(kUpload + "/x", testing::kObjectName, testing::kOtherObjectName),
        currentJSON(kUpload, std::string(64, 'A'), testing::kOtherObjectName),
        currentJSON(kUpload, std::string(63, 'a'), testing::kOtherObjectName),
        currentJSON(kUpload, testing::kObjectName, "../" + std::string(61, 'a')),
        currentJSON(kUpload, testing::kObjectName, testing::kOtherObjectName + "0"),
    };
    // A revision of 1.5 is refused, not truncated. Among the names, 64 capital letters have the
    // right length but the wrong alphabet, 63 letters are one short, and "../" with 61 letters is
    // again 64 characters, so a length check alone would let it through.
    for (const auto& body : refused) EXPECT_FALSE(decodeRemoteStatus(body)) << body;
    // The counterpart to the refusals: the same builder with sound identifiers decodes, even
    // without the notebook, envelope, publicKey and epoch keys.
    EXPECT_TRUE(decodeRemoteStatus(currentJSON(kUpload, testing::kObjectName, testing::kOtherObjectName)));
}

TEST(BackupServiceMessagesTest, PreparationsAndChallengesKeepTheirShape) {
    auto preparation = decodePreparation(R"({"committed":false,"missing":[")" + testing::kOtherObjectName + R"(",")" +
                                         testing::kObjectName + R"("]})");
    ASSERT_TRUE(preparation);
    EXPECT_EQ(preparation->missing, (std::vector<std::string>{testing::kOtherObjectName, testing::kObjectName}));
    // An empty list of missing objects does not make up for the absent "committed" key.
    EXPECT_FALSE(decodePreparation(R"({"missing":[]})"));
    // Names the server asks for pass the same kind of check as those in a status, since they too
    // can end up in a path.
    EXPECT_FALSE(decodePreparation(R"({"committed":false,"missing":["../pending.json"]})"));

    auto challenge = decodeChallenge(R"({"challenge":"c2lnbg==","epoch":4})");
    ASSERT_TRUE(challenge);
    EXPECT_EQ(*challenge, (Challenge{"c2lnbg==", 4}));
    EXPECT_FALSE(decodeChallenge(R"({"challenge":"c2lnbg=="})"));
    // A number written as a string is refused, not converted.
    EXPECT_FALSE(decodeChallenge(R"({"challenge":"c","epoch":"4"})"));
}

TEST(BackupServiceMessagesTest, BodiesAreWrittenWithSortedKeysAndObjectPathsOnlyFromSoundIdentifiers) {
    EXPECT_EQ(enrollBody("n", "e", "k"), R"({"envelope":"e","notebook":"n","publicKey":"k"})");
    EXPECT_EQ(recoveryBody("e", "d"), R"({"envelope":"e","previous":"d"})");
    // Sorting applies to the keys; the objects stay in the order the caller gave. A base of 0 is
    // written out, not left away.
    EXPECT_EQ(prepareBody(kUpload, 0, testing::kObjectName, {testing::kOtherObjectName, testing::kObjectName}),
              R"({"base":0,"id":")" + kUpload + R"(","manifest":")" + testing::kObjectName + R"(","objects":[")" +
                  testing::kOtherObjectName + R"(",")" + testing::kObjectName + R"("]})");
    EXPECT_EQ(commitBody(kUpload), R"({"id":")" + kUpload + R"("})");
    EXPECT_EQ(activateBody("c", 7, "s"), R"({"challenge":"c","epoch":7,"signature":"s"})");

    EXPECT_EQ(objectPath(kUpload, testing::kObjectName), "objects/" + kUpload + "/" + testing::kObjectName);
    // Either part can spoil the path: first the upload, then the object name. The last name has
    // the right length, but "g" is not a hexadecimal digit.
    EXPECT_FALSE(objectPath("..", testing::kObjectName));
    EXPECT_FALSE(objectPath(kUpload, "pending.json"));
    EXPECT_FALSE(objectPath(kUpload, std::string(64, 'g')));
}

}  // namespace
}  // namespace rizi::backup
