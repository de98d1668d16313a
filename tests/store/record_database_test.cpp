/*
 * Exercises the encrypted record database from two sides: through its own open, load, save and
 * rebuild, and through the sqlite3 shell, which reads raw blobs or alters the file behind its
 * back. A typical test saves a few rows, changes the file, the key or the access, and loads
 * through a new instance so that nothing remembered by the first can hide a difference. Failures
 * are told apart by cause, such as a payload that does not open under its label or a store that
 * does not match its inventory. Refused operations are also checked for leaving the files as they
 * were.
 */
#include "store/record_database.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/log.hpp"
#include "sealing/seal_labels.hpp"
#include "sealing/sealed_data.hpp"
#include "store/sqlite.hpp"
#include "store/store_test_support.hpp"
#include "support/temp_dir.hpp"

namespace rizi::store {
namespace {

using Row = EncryptedRecordDatabase::Row;
using sealing::VaultError;
using testing::alterWithShell;
using testing::blobFromShell;
using testing::fileBytes;
using testing::recordID;
using testing::runSqlite;
using testing::sqlBlob;
using testing::unlockedAccess;

constexpr const char* kAccountA = "account-a";
constexpr const char* kAccountB = "account-b";
// Expected inventory digest of a notebook without rows, where the hasher is finalised before
// anything was fed into it.
constexpr const char* kSha256OfNothing = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// Unwraps two nested causes: the store failure must hold a seal error, and that in turn a crypto
// error of the authentication kind. Any other cause gives false, so a test using this cannot pass
// on an invalid store or a locked vault.
bool failedAuthentication(const StoreFailure& failure) {
    const auto* seal = std::get_if<sealing::SealError>(&failure.cause);
    if (seal == nullptr) return false;
    const auto* cipher = std::get_if<crypto::CryptoError>(&seal->cause);
    return cipher != nullptr && cipher->kind == crypto::CryptoErrorKind::kAuthenticationFailed;
}

std::string describe(const StoreFailure& failure) {
    return failure.description();
}

}  // namespace

// Readable failures: ids shortened, payloads in full (they are test text).
void PrintTo(const EncryptedRecordDatabase::Row& row, std::ostream* out) {
    *out << "{" << row.id.substr(0, 8) << "..., \"" << row.payload << "\"}";
}

namespace {

// Routes the logger into a vector for one test.
class CapturedLog final {
public:
    // Installing the sink returns the one it displaced, which is kept for the destructor. The
    // lambda captures this and appends to lines, so the object has to stay at one address; the
    // deleted copy operations also rule out moves.
    CapturedLog() {
        previous_ = log::setSinkForTesting([this](log::Level, std::string_view line) { lines.emplace_back(line); });
    }
    // Puts the earlier sink back before lines is destroyed, so a later log call cannot write into
    // a vector that is gone. The value returned here is this object's own sink and is dropped.
    ~CapturedLog() { static_cast<void>(log::setSinkForTesting(std::move(previous_))); }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    // Looks within one line at a time. Two calls may be satisfied by different lines, unless the
    // test also asserts that there is just one.
    [[nodiscard]] bool mentions(std::string_view text) const {
        for (const auto& line : lines) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }

    std::vector<std::string> lines;

private:
    log::Sink previous_;
};

class RecordDatabaseTest : public ::testing::Test {
protected:
    // Opens with the create flag set. A failure is recorded but does not stop the test, and the
    // result is then null, so callers assert on the pointer before using it.
    [[nodiscard]] std::unique_ptr<EncryptedRecordDatabase> create(const std::filesystem::path& path) const {
        auto opened = EncryptedRecordDatabase::open(path, access, true);
        EXPECT_TRUE(opened.hasValue()) << (opened ? "" : describe(opened.error()));
        return opened ? std::move(opened).value() : nullptr;
    }

    // Saves the rows as the first inventory of a new file. The open instance is returned even when
    // the save failed, which is recorded by then. A caller that only compares the result with
    // nullptr closes the database at the end of that statement.
    [[nodiscard]] std::unique_ptr<EncryptedRecordDatabase> createWith(const std::filesystem::path& path,
                                                                      const std::vector<Row>& rows) const {
        auto database = create(path);
        if (database == nullptr) return nullptr;
        auto saved = database->save(rows, {});
        EXPECT_TRUE(saved.hasValue()) << (saved ? "" : describe(saved.error()));
        return database;
    }

    // A fresh instance's load, as the next run of the program would see the file.
    [[nodiscard]] static Result<std::vector<Row>, StoreFailure> loadAfresh(const std::filesystem::path& path,
                                                                           std::shared_ptr<sealing::VaultAccess> with) {
        // Opens without the create flag, so a missing file is a failure rather than a new
        // notebook. The instance is destroyed on return, and only the rows or the failure outlive
        // it.
        auto opened = EncryptedRecordDatabase::open(path, std::move(with), false);
        if (!opened) return fail(std::move(opened).error());
        return opened.value()->load();
    }

    // Reads the header without the class under test: the shell fetches the sealed blob, and the
    // inventory label of account A opens it. A header that does not open yields a marker text, so
    // the comparison in the calling test fails with something readable.
    [[nodiscard]] std::string storedHeader(const std::filesystem::path& path) const {
        const auto sealed = blobFromShell(path, "SELECT hex(payload) FROM metadata WHERE id=1");
        auto opened = sealing::openVaultData(sealed, key, sealing::labels::inventory(kAccountA));
        if (!opened) return "<does not open>";
        return std::string(reinterpret_cast<const char*>(opened->data()), opened->size());
    }

    rizi::testing::TempDir directory;
    const std::filesystem::path file = directory / "clinical.vault";
    const crypto::SymmetricKey key = crypto::SymmetricKey::generate();
    // Declared after key, which it needs, as members are initialised in declaration order.
    // Databases share this object, so invalidating it in a test also locks an instance that is
    // already open.
    const std::shared_ptr<sealing::VaultAccess> access = unlockedAccess(kAccountA, key);

    // Lower-case hexadecimal like the store's own ids, and in ascending order.
    const std::string idA = std::string(64, 'a');
    const std::string idB = std::string(64, 'b');
    const std::string idC = std::string(64, 'c');
};

TEST_F(RecordDatabaseTest, WritesTheDocumentedFileFormat) {
    auto database = createWith(file, {{idB, R"({"name":"B"})"}, {idA, R"({"name":"A"})"}});
    ASSERT_NE(database, nullptr);

    // SQLite keeps the text of the CREATE statements, so this compares the schema word for word.
    // Sorting by name fixes the order of the two lines.
    EXPECT_EQ(runSqlite(file, "SELECT sql FROM sqlite_master WHERE type='table' ORDER BY name").text,
              "CREATE TABLE metadata (id INTEGER PRIMARY KEY CHECK(id=1), payload BLOB NOT NULL)\n"
              "CREATE TABLE records (id TEXT PRIMARY KEY NOT NULL, payload BLOB NOT NULL) WITHOUT ROWID");
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600U);

    // Each payload opens under its own record label; the header binds ids and sealed digests.
    crypto::Sha256Hasher inventory;
    // The ids are taken in ascending order although the rows were saved as B, A, because the
    // inventory digest depends on order. For each row it takes the id text and then the digest of
    // the sealed payload, not of the plaintext.
    for (const auto& [id, plaintext] : {std::pair{idA, R"({"name":"A"})"}, std::pair{idB, R"({"name":"B"})"}}) {
        const auto sealed = blobFromShell(file, "SELECT hex(payload) FROM records WHERE id='" + id + "'");
        auto opened = sealing::openVaultData(sealed, key, sealing::labels::record(kAccountA, id));
        ASSERT_TRUE(opened.hasValue());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(opened->data()), opened->size()), plaintext);
        inventory.update(id);
        inventory.update(crypto::sha256(sealed));
    }
    EXPECT_EQ(storedHeader(file),
              R"({"version":2,"count":2,"digest":")" + encoding::hexEncode(inventory.finalize()) + R"("})");

    const auto sealedHeader = blobFromShell(file, "SELECT hex(payload) FROM metadata WHERE id=1");
    // The identity hashes the header as stored, still sealed, which is why it can be worked out
    // from the file without a key.
    const auto identity = "v2:" + encoding::hexEncode(crypto::sha256(sealedHeader));
    EXPECT_EQ(database->recoveryIdentity(), identity);
    EXPECT_EQ(EncryptedRecordDatabase::readOnlyRecoveryIdentity(file).valueOr("none"), identity);
}

TEST_F(RecordDatabaseTest, EmptyNotebookHasAnEmptyInventoryAndEverySaveANewIdentity) {
    EXPECT_EQ(EncryptedRecordDatabase::inventoryDigest({}, {}),
              (EncryptedRecordDatabase::Header{2, 0, kSha256OfNothing}));

    auto database = create(file);
    ASSERT_NE(database, nullptr);
    // Before the first save there is no header to hash, hence no identity.
    EXPECT_FALSE(database->recoveryIdentity().has_value());
    // A new file has no header yet, so it does not verify.
    auto unsaved = loadAfresh(file, access);
    ASSERT_FALSE(unsaved.hasValue());
    EXPECT_TRUE(unsaved.error().is(VaultError::invalidStore));

    ASSERT_TRUE(database->save({}, {}).hasValue());
    EXPECT_EQ(storedHeader(file), std::string(R"({"version":2,"count":0,"digest":")") + kSha256OfNothing + R"("})");
    const auto first = database->recoveryIdentity();
    ASSERT_TRUE(first.has_value());

    // The header text is the same as after the first save, but the identity must still change. As
    // it is a hash of the sealed header, this holds because sealing the same text twice gives
    // different bytes.
    ASSERT_TRUE(database->save({}, {}).hasValue());
    EXPECT_NE(database->recoveryIdentity(), first);
    EXPECT_EQ(EncryptedRecordDatabase::readOnlyRecoveryIdentity(file).valueOr("none"), database->recoveryIdentity());

    auto loaded = loadAfresh(file, access);
    ASSERT_TRUE(loaded.hasValue()) << describe(loaded.error());
    EXPECT_TRUE(loaded->empty());
}

TEST_F(RecordDatabaseTest, RowsRoundTripAcrossInstancesWithReplaceAndDelete) {
    // The literal is split after \xA4 because a hex escape swallows every hex digit that follows
    // it, and the c of the next piece is one.
    const std::string clinical =
        "{\"note\":\"Gespr\xC3\xA4"
        "ch \xE2\x80\x94 \xF0\x9F\x99\x82\"}";
    // Saved in the order c, a, b, with an empty payload for b. The load below has to return them
    // by ascending id and keep the empty one as a row of its own.
    ASSERT_NE(createWith(file, {{idC, "c"}, {idA, clinical}, {idB, ""}}), nullptr);

    auto reopened = EncryptedRecordDatabase::open(file, access, false);
    ASSERT_TRUE(reopened.hasValue());
    auto& database = *reopened.value();
    auto loaded = database.load();
    ASSERT_TRUE(loaded.hasValue()) << describe(loaded.error());
    EXPECT_EQ(*loaded, (std::vector<Row>{{idA, clinical}, {idB, ""}, {idC, "c"}}));

    // Replacing known ids only, then deleting a known and an unknown id, on the loaded inventory.
    ASSERT_TRUE(database.save({{idA, "a2"}}, {}).hasValue());
    ASSERT_TRUE(database.save({}, {idB, recordID("never stored")}).hasValue());

    auto after = loadAfresh(file, access);
    ASSERT_TRUE(after.hasValue()) << describe(after.error());
    EXPECT_EQ(*after, (std::vector<Row>{{idA, "a2"}, {idC, "c"}}));
}

TEST_F(RecordDatabaseTest, ALargeNotebookIsReadInOrderAndARowChangedAnywhereIsRefused) {
    // Several read batches, each opened on many threads while the next is read.
    std::vector<Row> rows;
    for (int number = 0; number < 5000; ++number) {
        rows.push_back(Row{recordID("row " + std::to_string(number)), "payload " + std::to_string(number)});
    }
    ASSERT_NE(createWith(file, rows), nullptr);
    // The ids do not follow the counter, so the expected order comes from sorting. From here on
    // rows[4321] means position 4321 by id, not the row made from the number 4321.
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.id < b.id; });
    auto loaded = loadAfresh(file, access);
    ASSERT_TRUE(loaded.hasValue()) << describe(loaded.error());
    EXPECT_EQ(*loaded, rows);

    // A row read on demand is checked against the inventory of the opening.
    auto database = EncryptedRecordDatabase::open(file, access, false);
    ASSERT_TRUE(database.hasValue());
    ASSERT_TRUE(database.value()->load().hasValue());
    // The larger id is asked for first, and entry 0 of the answer has to be that row: payloads
    // come back in the order of the request, not of the ids.
    auto some = database.value()->readPayloads({rows[4321].id, rows[7].id});
    ASSERT_TRUE(some.hasValue());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>((*some)[0].data()), (*some)[0].size()), rows[4321].payload);

    // The changes pile up, as the file is not restored between rounds. Round one breaks only
    // position 4321, so the fault lies deep in the file; round two breaks position 0 as well. The
    // appended zero byte is enough to make a sealed payload fail to open.
    for (const std::size_t changed : {std::size_t{4321}, std::size_t{0}}) {
        ASSERT_TRUE(alterWithShell(
            file, "UPDATE records SET payload = payload || X'00' WHERE id = '" + rows[changed].id + "'"));
        EXPECT_FALSE(database.value()->readPayloads({rows[changed].id}).hasValue()) << changed;
        auto refused = loadAfresh(file, access);
        ASSERT_FALSE(refused.hasValue()) << changed;
        EXPECT_TRUE(failedAuthentication(refused.error())) << "the first failing row in order: " << changed;
    }
    // An unknown id fails the call instead of giving a shorter answer.
    EXPECT_FALSE(database.value()->readPayloads({recordID("never stored")}).hasValue());
}

TEST_F(RecordDatabaseTest, IdsCrowdedIntoOneRangeAreAllReadInOrder) {
    // The ranges split the id space evenly; ids all in one corner of it overfill one range.
    for (const char corner : {'0', 'f'}) {
        SCOPED_TRACE(corner);
        std::vector<Row> rows;
        for (int number = 0; number < 5000; ++number) {
            auto id = recordID("row " + std::to_string(number));
            id[0] = corner;
            rows.push_back(Row{id, "payload " + std::to_string(number)});
        }
        // The file of the previous round must go, since opening with the create flag refuses a
        // database that already exists.
        std::filesystem::remove(file);
        ASSERT_NE(createWith(file, rows), nullptr);
        std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.id < b.id; });
        auto loaded = loadAfresh(file, access);
        ASSERT_TRUE(loaded.hasValue()) << describe(loaded.error());
        EXPECT_EQ(*loaded, rows);
    }
}

TEST_F(RecordDatabaseTest, TamperedFilesAreRefusedAndLeftAsTheyAre) {
    // Authentication means that a sealed payload did not open under the label of its row.
    // InvalidStore means that the rows do not match the header's inventory, or that an id has the
    // wrong shape.
    enum class Refusal { authentication, invalidStore };
    struct Case {
        const char* name;
        std::function<std::string(const std::filesystem::path& older, const std::filesystem::path& other)> sql;
        Refusal refusal;
    };
    const auto quoted = [](const std::filesystem::path& path) {
        return "'" + path.string() + "'";  // TempDir paths hold no quote
    };
    const std::string a = "'" + idA + "'";
    const std::string b = "'" + idB + "'";
    const Case cases[] = {
        {"two payloads swapped",
         [&](auto&, auto&) {
             // The temporary copy holds both payloads as they were, so the second row updated does
             // not pick up what the first was just given.
             return "CREATE TEMP TABLE original AS SELECT id, payload FROM records;"
                    "UPDATE records SET payload=(SELECT payload FROM original WHERE original.id=CASE records.id WHEN " +
                    a + " THEN " + b + " ELSE " + a + " END) WHERE id IN (" + a + "," + b + ");";
         },
         Refusal::authentication},
        {"a row removed", [&](auto&, auto&) { return "DELETE FROM records WHERE id=" + b + ";"; },
         Refusal::invalidStore},
        {"an older row put back",
         [&](auto& older, auto&) {
             // The older payload of a was sealed with the same key and label, so it opens. It is
             // refused because its digest does not fit the header written along with a2.
             return "ATTACH " + quoted(older) + " AS older;" +
                    "UPDATE records SET payload=(SELECT payload FROM older.records WHERE id=" + a + ") WHERE id=" + a +
                    ";";
         },
         Refusal::invalidStore},
        {"an older header put back",
         [&](auto& older, auto&) {
             // The reverse case: the old header opens, but it binds the digest of a1 while the
             // table holds a2.
             return "ATTACH " + quoted(older) + " AS older;" +
                    "UPDATE metadata SET payload=(SELECT payload FROM older.metadata WHERE id=1);";
         },
         Refusal::invalidStore},
        {"a row from another account's file",
         [&](auto&, auto& other) {
             return "ATTACH " + quoted(other) + " AS other;" +
                    "UPDATE records SET payload=(SELECT payload FROM other.records WHERE id=" + a + ") WHERE id=" + a +
                    ";";
         },
         Refusal::authentication},
        {"a payload copied to a new id",
         [&](auto&, auto&) {
             // The payload is bound to the label of idA and cannot open as idC. The file now has 3
             // rows against a count of 2 in the header, yet the payload's failure is the one
             // reported.
             return "INSERT INTO records SELECT '" + idC + "', payload FROM records WHERE id=" + a + ";";
         },
         Refusal::authentication},
        {"an id that is not 64 characters",
         [&](auto&, auto&) {
             // Shortens the id to 63 characters. The payload does not belong to that id either,
             // but the refusal expected is the one for a malformed store.
             return "INSERT INTO records SELECT substr(id,1,63), payload FROM records WHERE id=" + a + ";";
         },
         Refusal::invalidStore},
    };

    // Another account's file under the same key: only the label tells the rows apart.
    const auto other = directory / "other.vault";
    {
        auto otherDatabase = EncryptedRecordDatabase::open(other, unlockedAccess(kAccountB, key), true);
        ASSERT_TRUE(otherDatabase.hasValue());
        ASSERT_TRUE(otherDatabase.value()->save({{idA, "a of another account"}}, {}).hasValue());
    }

    int index = 0;
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto path = directory / ("tampered-" + std::to_string(index) + ".vault");
        const auto older = directory / ("older-" + std::to_string(index++) + ".vault");
        auto database = createWith(path, {{idA, "a1"}, {idB, "b1"}});
        ASSERT_NE(database, nullptr);
        // The copy is taken between the two saves, so it holds a consistent earlier state: a1 with
        // the header that belongs to it.
        std::filesystem::copy_file(path, older);
        ASSERT_TRUE(database->save({{idA, "a2"}}, {}).hasValue());
        database.reset();

        ASSERT_TRUE(alterWithShell(path, testCase.sql(older, other)));
        // Taken after the alteration, because the refusals below must neither change the altered
        // file nor leave a journal beside it.
        const auto before = fileBytes(path);

        auto loaded = loadAfresh(path, access);
        auto verified = EncryptedRecordDatabase::openReadOnly(path, access);
        ASSERT_FALSE(loaded.hasValue());
        ASSERT_FALSE(verified.hasValue());
        for (const auto& failure : {loaded.error(), verified.error()}) {
            if (testCase.refusal == Refusal::authentication) {
                EXPECT_TRUE(failedAuthentication(failure)) << describe(failure);
            } else {
                EXPECT_TRUE(failure.is(VaultError::invalidStore)) << describe(failure);
            }
        }
        EXPECT_EQ(fileBytes(path), before);
        EXPECT_FALSE(std::filesystem::exists(path.string() + "-journal"));
    }
}

TEST_F(RecordDatabaseTest, AnotherKeyOrAccountDoesNotOpenTheFile) {
    ASSERT_NE(createWith(file, {{idA, "a"}}), nullptr);
    // One has the right account with a new key, the other the right key with another account. The
    // second fails too, because the account id is part of the labels.
    const std::shared_ptr<sealing::VaultAccess> strangers[] = {
        unlockedAccess(kAccountA, crypto::SymmetricKey::generate()),
        unlockedAccess(kAccountB, key),
    };
    for (const auto& stranger : strangers) {
        SCOPED_TRACE(stranger->accountID());
        auto loaded = loadAfresh(file, stranger);
        ASSERT_FALSE(loaded.hasValue());
        EXPECT_TRUE(failedAuthentication(loaded.error())) << describe(loaded.error());
        auto verified = EncryptedRecordDatabase::openReadOnly(file, stranger);
        ASSERT_FALSE(verified.hasValue());
        EXPECT_TRUE(failedAuthentication(verified.error())) << describe(verified.error());
    }
}

TEST_F(RecordDatabaseTest, OnlyAVersionTwoHeaderOfTheExactInventoryIsAccepted) {
    ASSERT_NE(createWith(file, {{idA, "a"}, {idB, "b"}}), nullptr);
    const auto genuine = storedHeader(file);
    ASSERT_EQ(genuine.rfind(R"({"version":2,)", 0), 0U) << genuine;
    const auto withVersion1 = R"({"version":1,)" + genuine.substr(std::string_view(R"({"version":2,)").size());
    // Cuts from the digest field on and closes the object again, which for these two rows leaves
    // {"version":2,"count":2}.
    const auto withoutDigest = genuine.substr(0, genuine.find(R"(,"digest")")) + "}";
    // Seals with the real key and label, so a refusal is down to what the header says and not to
    // how it was sealed.
    const auto seal = [&](const std::string& json) {
        return sealing::sealVaultData(encoding::asBytes(json), key, sealing::labels::inventory(kAccountA));
    };

    struct Case {
        const char* name;
        std::vector<std::uint8_t> payload;
        std::function<bool(const StoreFailure&)> expected;  // empty: accepted
    };
    const Case cases[] = {
        // The crafting itself is sound: the same header sealed afresh is accepted.
        {"genuine header sealed again", seal(genuine), {}},
        {"version 1", seal(withVersion1), [](const StoreFailure& f) { return f.is(VaultError::invalidStore); }},
        {"digest missing", seal(withoutDigest),
         [](const StoreFailure& f) { return std::holds_alternative<json::JsonError>(f.cause); }},
        {"not sealed", std::vector<std::uint8_t>(genuine.begin(), genuine.end()),
         [](const StoreFailure& f) { return f.is(VaultError::invalidEnvelope); }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ASSERT_TRUE(alterWithShell(file, "UPDATE metadata SET payload=" + sqlBlob(testCase.payload) + " WHERE id=1;"));
        auto loaded = loadAfresh(file, access);
        if (!testCase.expected) {
            EXPECT_TRUE(loaded.hasValue()) << describe(loaded.error());
        } else {
            ASSERT_FALSE(loaded.hasValue());
            EXPECT_TRUE(testCase.expected(loaded.error())) << describe(loaded.error());
        }
    }
}

TEST_F(RecordDatabaseTest, InvalidatedAccessLocksLoadAndSaveButNotTheRecoveryIdentity) {
    auto database = createWith(file, {{idA, "a"}});
    ASSERT_NE(database, nullptr);
    const auto identity = database->recoveryIdentity();
    const auto before = fileBytes(file);

    access->invalidate();

    auto loaded = database->load();
    ASSERT_FALSE(loaded.hasValue());
    EXPECT_TRUE(loaded.error().is(VaultError::locked));
    EXPECT_EQ(loaded.error().description(), "Unlock your data to continue.");
    auto saved = database->save({{idB, "b"}}, {});
    ASSERT_FALSE(saved.hasValue());
    EXPECT_TRUE(saved.error().is(VaultError::locked));
    auto verified = EncryptedRecordDatabase::openReadOnly(file, access);
    ASSERT_FALSE(verified.hasValue());
    EXPECT_TRUE(verified.error().is(VaultError::locked));

    // The instance was opened for writing before the access was lost, so this shows that the
    // refused save stopped before it touched the file.
    EXPECT_EQ(fileBytes(file), before);
    EXPECT_EQ(database->recoveryIdentity(), identity);
    EXPECT_EQ(EncryptedRecordDatabase::readOnlyRecoveryIdentity(file).valueOr("none"), identity);
}

TEST(SqliteConnectionTest, ADatabaseAndItsJournalAreOwnerOnlyFromTheirFirstMoment) {
    // With no umask to narrow it, SQLite's own default would leave both readable by everyone.
    const mode_t saved = ::umask(0);
    rizi::testing::TempDir folder;
    const auto file = folder / "made.vault";
    auto opened = sqlite::Connection::open(file, sqlite::kOpenReadWrite | sqlite::kOpenCreate | sqlite::kOpenNoFollow);
    ASSERT_EQ(opened.resultCode, sqlite::kOk);
    auto& connection = opened.connection;
    // In this mode SQLite deletes the journal when a transaction commits, so its permissions have
    // to be read before the COMMIT below.
    EXPECT_EQ(connection.execute("PRAGMA journal_mode=DELETE"), sqlite::kOk);
    EXPECT_EQ(connection.execute("CREATE TABLE t (x)"), sqlite::kOk);
    EXPECT_EQ(connection.execute("BEGIN IMMEDIATE"), sqlite::kOk);
    // The journal comes into being with the first write; BEGIN IMMEDIATE on its own only takes the
    // lock.
    EXPECT_EQ(connection.execute("INSERT INTO t VALUES (zeroblob(100000))"), sqlite::kOk);
    struct stat journal {};
    ASSERT_EQ(::stat((file.native() + "-journal").c_str(), &journal), 0) << "a write in progress has its journal";
    EXPECT_EQ(journal.st_mode & 07777, 0600U);
    EXPECT_EQ(connection.execute("COMMIT"), sqlite::kOk);
    struct stat database {};
    ASSERT_EQ(::stat(file.c_str(), &database), 0);
    EXPECT_EQ(database.st_mode & 07777, 0600U);
    ::umask(saved);
}

TEST_F(RecordDatabaseTest, APathPastSQLitesLimitIsRefusedBeforeAnyFileIsMade) {
    // The folder names add up to 520 characters before the temporary directory and the separators
    // are counted. None is longer than 200, so it is the path as a whole that is too long and not
    // a single name.
    const auto path = directory / std::string(200, 'a') / std::string(200, 'b') / std::string(120, 'c') / "n.vault";
    for (const bool create : {true, false}) {
        auto opened = EncryptedRecordDatabase::open(path, access, create);
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().description(), "Could not open the notebook n.vault: File name too long");
    }
    EXPECT_TRUE(std::filesystem::is_empty(directory.path())) << "no lock, no database, no folder";
}

TEST_F(RecordDatabaseTest, OpenFailuresAreInvalidStoreAndLogTheOperation) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> prepare;
        bool create;
        bool load;
        const char* loggedOperation;  // nullptr: nothing logged
    };
    // The first three fail on opening. The last one opens, and its missing table shows up only
    // when load prepares a query.
    const Case cases[] = {
        {"missing file", [](auto&) {}, false, false, nullptr},
        {"creating over an existing database", [&](auto& path) { ASSERT_NE(create(path), nullptr); }, true, false,
         "operation=CREATE"},
        {"not a database", [](auto& path) { ASSERT_TRUE(files::atomicReplace(path, "REVODUDED\x01 archive")); }, false,
         false, "operation=PRAGMA"},
        {"a database without the tables",
         [](auto& path) { ASSERT_TRUE(alterWithShell(path, "CREATE TABLE other (x);")); }, false, true,
         "operation=prepare"},
    };
    int index = 0;
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto path = directory / ("case-" + std::to_string(index++) + ".vault");
        testCase.prepare(path);
        const bool existed = std::filesystem::exists(path);
        const auto before = fileBytes(path);

        // Installed after prepare, so that messages from the setup do not count as logged by the
        // open.
        CapturedLog log;
        auto opened = EncryptedRecordDatabase::open(path, access, testCase.create);
        // Wraps an opening error in the result type of load, so that both kinds of failure go
        // through the same checks below.
        auto failure = opened ? opened.value()->load() : Result<std::vector<Row>, StoreFailure>(fail(opened.error()));
        EXPECT_EQ(opened.hasValue(), testCase.load);
        ASSERT_FALSE(failure.hasValue());
        EXPECT_TRUE(failure.error().is(VaultError::invalidStore)) << describe(failure.error());
        EXPECT_EQ(failure.error().description(),
                  "The encrypted data store could not be read. It has not been replaced or reset.");
        if (testCase.loggedOperation == nullptr) {
            EXPECT_TRUE(log.lines.empty());
        } else {
            ASSERT_EQ(log.lines.size(), 1U);
            EXPECT_TRUE(log.mentions("category=EncryptedNotebook level=error message=\"Local persistence failure\""))
                << log.lines[0];
            EXPECT_TRUE(log.mentions(testCase.loggedOperation)) << log.lines[0];
            EXPECT_TRUE(log.mentions(" sqlite=") && log.mentions(" os=")) << log.lines[0];
        }
        EXPECT_EQ(std::filesystem::exists(path), existed);
        EXPECT_EQ(fileBytes(path), before);
    }
}

TEST_F(RecordDatabaseTest, AFailedWriteRollsBackTheWholeSave) {
    struct Case {
        const char* operation;
        std::string trigger;
    };
    // The triggers make one kind of statement fail per round. The first lets idA through and stops
    // at idC, so a row has already changed when the save fails. The others stop the delete of idB
    // and the write of the header, which is an insert even though that row exists.
    const Case cases[] = {
        {"operation=writeRecord", "CREATE TRIGGER refuse BEFORE INSERT ON records WHEN NEW.id='" + idC +
                                      "' BEGIN SELECT RAISE(ABORT, 'refused'); END;"},
        {"operation=deleteRecord",
         "CREATE TRIGGER refuse BEFORE DELETE ON records BEGIN SELECT RAISE(ABORT, "
         "'refused'); END;"},
        {"operation=writeInventory",
         "CREATE TRIGGER refuse BEFORE INSERT ON metadata BEGIN SELECT RAISE(ABORT, "
         "'refused'); END;"},
    };
    int index = 0;
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.operation);
        const auto path = directory / ("case-" + std::to_string(index++) + ".vault");
        auto database = createWith(path, {{idA, "a1"}, {idB, "b1"}});
        ASSERT_NE(database, nullptr);
        // Adds the trigger beside the open instance. It touches neither records nor header, so the
        // inventory still matches and the save gets as far as the refused statement.
        ASSERT_TRUE(alterWithShell(path, testCase.trigger));
        const auto before = fileBytes(path);
        const auto identity = database->recoveryIdentity();

        {
            CapturedLog log;
            // The first upsert is written before the refused statement; it must not survive.
            auto saved = database->save({{idA, "secret a2"}, {idC, "secret c"}}, {idB});
            ASSERT_FALSE(saved.hasValue());
            EXPECT_TRUE(saved.error().is(VaultError::invalidStore));
            ASSERT_EQ(log.lines.size(), 1U);
            EXPECT_TRUE(log.mentions(testCase.operation)) << log.lines[0];
            EXPECT_FALSE(log.mentions("secret"));
        }
        EXPECT_EQ(fileBytes(path), before);
        EXPECT_FALSE(std::filesystem::exists(path.string() + "-journal"));
        EXPECT_EQ(database->recoveryIdentity(), identity);

        // Nothing is left open, and the instance still holds the inventory of the file.
        ASSERT_TRUE(alterWithShell(path, "DROP TRIGGER refuse;"));
        // Saves c alone, so the load below also proves the rollback: a is still a1, and b, whose
        // delete was part of the failed save, is still there.
        ASSERT_TRUE(database->save({{idC, "c"}}, {}).hasValue());
        auto loaded = loadAfresh(path, access);
        ASSERT_TRUE(loaded.hasValue()) << describe(loaded.error());
        EXPECT_EQ(*loaded, (std::vector<Row>{{idA, "a1"}, {idB, "b1"}, {idC, "c"}}));
    }
}

TEST_F(RecordDatabaseTest, RebuildReplacesTheTargetAndDropsItsStaleJournal) {
    // The target is an older SQLite file with a hot journal beside it: opened over the new file,
    // that journal would roll the old pages into it.
    ASSERT_TRUE(alterWithShell(file,
                               "CREATE TABLE old (x);"
                               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<100) "
                               "INSERT INTO old SELECT zeroblob(1000) FROM n;"));
    const auto journal = directory / "clinical.vault-journal";
    const auto saved = directory / "saved-journal";
    // A cache of two pages forces SQLite to write changed pages to the file in the middle of the
    // transaction, which needs a journal already filled on disk. The script copies that journal
    // before ROLLBACK removes it.
    const std::string spill = "sqlite3 -batch " + testing::shellQuoted(file.string()) + " <<'SQL'\n" +
                              "PRAGMA cache_size=2;\nBEGIN;\nUPDATE old SET x=zeroblob(1001);\n.shell cp " +
                              testing::shellQuoted(journal.string()) + " " + testing::shellQuoted(saved.string()) +
                              "\nROLLBACK;\nSQL\n";
    ASSERT_EQ(std::system(spill.c_str()), 0);
    // Moves the copy to the name SQLite looks for, as if a writer had stopped halfway.
    std::filesystem::rename(saved, journal);
    ASSERT_GT(std::filesystem::file_size(journal), 0U);

    const std::vector<Row> rows = {{idA, "a"}, {idB, "b"}};
    auto rebuilt = EncryptedRecordDatabase::rebuild(rows, file, access);
    ASSERT_TRUE(rebuilt.hasValue()) << describe(rebuilt.error());
    EXPECT_FALSE(std::filesystem::exists(journal));

    auto& database = *rebuilt.value();
    EXPECT_EQ(database.file(), file);
    EXPECT_EQ(database.recoveryIdentity(), EncryptedRecordDatabase::readOnlyRecoveryIdentity(file).valueOr("none"));
    auto loaded = database.load();  // reopens the replaced file
    ASSERT_TRUE(loaded.hasValue()) << describe(loaded.error());
    EXPECT_EQ(*loaded, rows);
    EXPECT_TRUE(EncryptedRecordDatabase::openReadOnly(file, access).hasValue());

    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600U);
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory.path())) {
        names.insert(entry.path().filename().string());
    }
    // Apart from the notebook only its lock file remains, so the rebuild left neither a temporary
    // database nor a journal.
    EXPECT_EQ(names, (std::set<std::string>{"clinical.vault", "clinical.vault.lock"}));
}

TEST_F(RecordDatabaseTest, AFailedRebuildLeavesTheTargetAndNoLeftovers) {
    struct Case {
        const char* name;
        bool targetIsDirectory;
        bool locked;
    };
    // A file cannot be renamed onto a directory, so the first failure comes from the file system
    // and carries an error number. In the second round the target is an ordinary file, and the
    // failure is the locked vault.
    const Case cases[] = {
        {"the rename fails", true, false},
        {"the key is gone before the rows are written", false, true},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        rizi::testing::TempDir place;
        const auto target = place / "clinical.vault";
        if (testCase.targetIsDirectory) {
            std::filesystem::create_directory(target);
            ASSERT_TRUE(files::atomicReplace(target / "kept", "kept"));
        } else {
            ASSERT_TRUE(files::atomicReplace(target, "REVODUDED\x01 older archive"));
        }
        const auto before = testCase.targetIsDirectory ? fileBytes(target / "kept") : fileBytes(target);
        // A separate access object for each round, so that invalidating one does not carry over to
        // the next.
        auto rebuildAccess = unlockedAccess(kAccountA, key);
        if (testCase.locked) rebuildAccess->invalidate();

        auto rebuilt = EncryptedRecordDatabase::rebuild({{idA, "a"}}, target, rebuildAccess);
        ASSERT_FALSE(rebuilt.hasValue());
        if (testCase.locked) {
            EXPECT_TRUE(rebuilt.error().is(VaultError::locked)) << describe(rebuilt.error());
        } else {
            const auto* error = std::get_if<files::FileError>(&rebuilt.error().cause);
            ASSERT_NE(error, nullptr) << describe(rebuilt.error());
            EXPECT_NE(error->errorNumber, 0);
        }

        EXPECT_EQ(testCase.targetIsDirectory ? fileBytes(target / "kept") : fileBytes(target), before);
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(place.path())) {
            names.insert(entry.path().filename().string());
        }
        // The lock file stays behind after a failure as well; what must be gone is anything the
        // rebuild wrote beside the target.
        EXPECT_EQ(names, (std::set<std::string>{"clinical.vault", "clinical.vault.lock"}));
    }
}

TEST_F(RecordDatabaseTest, ReadOnlyOperationsOnAMissingFileCreateNothing) {
    auto verified = EncryptedRecordDatabase::openReadOnly(file, access);
    ASSERT_FALSE(verified.hasValue());
    EXPECT_TRUE(verified.error().is(VaultError::invalidStore));
    auto identity = EncryptedRecordDatabase::readOnlyRecoveryIdentity(file);
    ASSERT_FALSE(identity.hasValue());
    EXPECT_TRUE(identity.error().is(VaultError::invalidStore));
    // Not even a lock file appears, unlike after a rebuild, so looking at a notebook that is not
    // there leaves its folder empty.
    EXPECT_TRUE(std::filesystem::is_empty(directory.path()));
}

}  // namespace
}  // namespace rizi::store
