// rizi-import check over a table of session files: the preview of a good one, or the sentence
// the import refuses a file with.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "session_fixtures.hpp"
#include "support/shell.hpp"
#include "support/temp_dir.hpp"

namespace rizi::sharing {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using Edit = std::function<void(Json&)>;

// The tool's output is compared with these sentences as a whole, so a change of wording in the
// import has to be repeated here.
constexpr const char* kDamaged = "This Dedo file is damaged or incomplete.";
constexpr const char* kTooLarge = "This Dedo file is larger than the 500 MiB import limit.";
constexpr const char* kTiming = "This Dedo file contains invalid transcript timing data.";
constexpr const char* kHighlight = "This Dedo file contains a highlight that no longer matches its transcript.";

// These ten lines depend only on the document. Each good case appends hasAudio and audioByteSize,
// which depend on whether the file is a bundle. The comparison is exact, so the expected text ends
// right after the last value, with no newline.
constexpr const char* kGoodPreview =
    "id=7C0F5A2E-1111-4222-8333-444455556666\n"
    "title=Weekly check-in\n"
    "recordedAt=2025-03-04T15:00:00Z\n"
    "durationSeconds=2\n"
    "segmentCount=1\n"
    "markerCount=1\n"
    "timeRangeCount=0\n"
    "keyPointCount=1\n"
    "dueDateCount=0\n"
    "actionItemCount=1\n";

// Each call edits its own document, so one case's damage can't leak into the next.
std::vector<std::uint8_t> documentWith(const Edit& edit) {
    Json document = goodDocument();
    edit(document);
    return bytesOf(document);
}

// One row: make writes the file at the path it is given, and status and output are what the check
// must then return. The file name is also the label in a failure message, and its extension is
// part of what is tested.
struct ToolCase {
    const char* file;
    std::function<void(const fs::path&)> make;
    int status;
    std::string output;
};

TEST(ImportToolTest, ChecksEachFileAsTheImportWould) {
    const rizi::testing::TempDir dir;
    // These helpers return a function that runs later, in the loop below, so edit is captured by
    // value; a reference would dangle once the helper had returned.
    auto plain = [](const Edit& edit) { return [edit](const fs::path& path) { writeFile(path, documentWith(edit)); }; };
    // The manifest is built from the already edited bytes, so it describes the document really
    // packed, and a refusal comes from the edit and not from a manifest left over from the good
    // document.
    auto bundled = [](const Edit& edit) {
        return [edit](const fs::path& path) {
            const auto document = documentWith(edit);
            const auto audio = someAudio();
            writeFile(path, bundleBytes(manifestFor(document, audio).dump(), document, audio));
        };
    };
    // Writes only the opening characters and then extends the file to the wanted size, so an
    // oversized case doesn't have to build its bytes in memory.
    auto sparse = [](const std::string& start, std::uintmax_t size) {
        return [start, size](const fs::path& path) {
            writeFile(path, bytesOf(start));
            fs::resize_file(path, size);
        };
    };
    const Edit unchanged = [](Json&) {};
    const std::string preview = kGoodPreview;
    // The first five rows show how name and content combine: a bundle is accepted even when named
    // .json, while a plain document needs the .dedo ending, in either case of letters. Version 2
    // has its own sentence in a plain document, but inside a bundle the same edit is reported as
    // damage.
    const std::vector<ToolCase> cases = {
        {"good.dedo", plain(unchanged), 0, preview + "hasAudio=false\naudioByteSize="},
        {"upper.DEDO", plain(unchanged), 0, preview + "hasAudio=false\naudioByteSize="},
        {"good-bundle.dedo", bundled(unchanged), 0, preview + "hasAudio=true\naudioByteSize=3000"},
        {"bundle-named.json", bundled(unchanged), 0, preview + "hasAudio=true\naudioByteSize=3000"},
        {"document-named.json", plain(unchanged), 1, "This isn\u2019t a Dedo session file."},
        {"version-2.dedo", plain([](Json& d) { d["version"] = 2; }), 1,
         "This file uses Dedo format version 2, which this version of Dedo can\u2019t open."},
        {"version-2-bundle.dedo", bundled([](Json& d) { d["version"] = 2; }), 1, kDamaged},
        {"card-twice.dedo", plain([](Json& d) {
             // Both cards carry the same identifier, which is the only thing wrong with them.
             d["insightCards"] = Json::array({textCard(kExportID), textCard(kExportID)});
         }),
         1, kDamaged},
        {"line-twice.dedo", plain([](Json& d) {
             // The line is a copy, so emptying its words leaves the original alone. Without that
             // step the word identifiers would repeat too, and the word-twice row shows that those
             // are refused with a different sentence, the timing one.
             auto line = d["transcript"][0];
             line["words"] = Json::array();
             d["transcript"].push_back(line);
         }),
         1, kDamaged},
        {"negative-duration.dedo", plain([](Json& d) { d["session"]["durationSeconds"] = -1; }), 1, kTiming},
        {"analysis-date.dedo", plain([](Json& d) { d["analysis"]["generatedAt"] = "yesterday"; }), 1, kTiming},
        {"line-backwards.dedo", plain([](Json& d) { d["transcript"][0]["endSeconds"] = -0.5; }), 1, kTiming},
        {"word-twice.dedo",
         plain([](Json& d) { d["transcript"][0]["words"][1]["id"] = d["transcript"][0]["words"][0]["id"]; }), 1,
         kTiming},
        {"colour.dedo", plain([](Json& d) { d["markers"][0]["color"] = "2d00d0"; }), 1, kHighlight},
        {"anchor.dedo", plain([](Json& d) { d["markers"][0]["endAnchor"]["wordIndex"] = 0; }), 1, kHighlight},
        {"range.dedo", plain([](Json& d) { d["timeRanges"] = Json::array({timeRange(12.5, 12.0)}); }), 1, kTiming},
        {"truncated.dedo",
         [](const fs::path& path) {
             // Half of the JSON text can't be parsed, since its outer object is never closed.
             auto bytes = bytesOf(goodDocument());
             bytes.resize(bytes.size() / 2);
             writeFile(path, bytes);
         },
         1, kDamaged},
        {"truncated-bundle.dedo",
         [](const fs::path& path) {
             // A single missing byte at the end is enough for the bundle to be refused.
             auto bytes = goodBundle(someAudio());
             bytes.resize(bytes.size() - 1);
             writeFile(path, bytes);
         },
         1, kDamaged},
        {"wrong-magic.dedo",
         [](const fs::path& path) {
             // Index 7 is the eighth byte, the last one of the opening TAVIBND2 that the oversized
             // bundle below also uses. With 1 in place of 2 the file is refused as damaged.
             auto bytes = goodBundle(someAudio());
             bytes[7] = '1';
             writeFile(path, bytes);
         },
         1, kDamaged},
        {"oversized.dedo", sparse("{", 52'428'801), 1, kTooLarge},
        {"oversized-bundle.dedo", sparse("TAVIBND2", 525'336'577), 1, kTooLarge},
    };
    // Collects every path the test itself creates, for the comparison with the folder's contents
    // at the end.
    std::set<fs::path> made;
    for (const auto& testCase : cases) {
        const auto path = dir / testCase.file;
        testCase.make(path);
        made.insert(path);
        const auto result = rizi::testing::runShell(rizi::testing::shellQuoted(RIZI_IMPORT_TOOL) + " check " +
                                                    rizi::testing::shellQuoted(path.string()));
        // EXPECT lets the loop go on after a mismatch, so one run reports every failing row by its
        // file name.
        EXPECT_EQ(result.exitCode, testCase.status) << testCase.file;
        EXPECT_EQ(result.text, testCase.output) << testCase.file;
    }
    // Nothing was staged beside the files checked.
    std::set<fs::path> present;
    // Directory order is unspecified, so both sides are sets. Equality also shows that the check
    // deleted none of the files it read.
    for (const auto& entry : fs::directory_iterator(dir.path())) present.insert(entry.path());
    EXPECT_EQ(present, made);

    // Without a command the tool exits with 2, distinct from the 1 of a refused file. Its error
    // text is dropped, as only the status is tested.
    const auto usage = rizi::testing::runShell(rizi::testing::shellQuoted(RIZI_IMPORT_TOOL) + " 2>/dev/null");
    EXPECT_EQ(usage.exitCode, 2);
}

// Each tool call is a process of its own, so what one leaves for the next has to pass through the
// root folder on disk. The notebook is created first, then the same bundle is saved twice and a
// damaged one refused, and the list is read back.
TEST(ImportToolTest, SavesAFileAsASessionThatTheNotebookListsAndKeepsNoStagedCopy) {
    const rizi::testing::TempDir dir;
    const auto root = dir / "support";
    const auto key = dir / "notebook.key";
    // Written once and passed to each command, so that later runs can open what the first one
    // sealed. The file holds 32 bytes.
    writeFile(key, someAudio(32));
    // Mode 0600: only the owner can read or write the key.
    fs::permissions(key, fs::perms::owner_read | fs::perms::owner_write);
    // Appended to both tools' commands, so they work on the same root, account and key. The paths
    // are quoted because a shell parses the line.
    const std::string where = " --root " + rizi::testing::shellQuoted(root.string()) +
                              " --account account-7 --key-file " + rizi::testing::shellQuoted(key.string());
    const auto notebookTool = [&](const std::string& command) {
        return rizi::testing::runShell(rizi::testing::shellQuoted(RIZI_NOTEBOOK_TOOL) + " " + command + where);
    };
    const auto importTool = [&](const fs::path& file) {
        return rizi::testing::runShell(rizi::testing::shellQuoted(RIZI_IMPORT_TOOL) + " save " +
                                       rizi::testing::shellQuoted(file.string()) + where);
    };
    ASSERT_EQ(notebookTool("create").exitCode, 0);
    const auto bundle = dir / "Jane Roe.dedo";
    writeFile(bundle, goodBundle(someAudio()));
    const auto damaged = dir / "damaged.dedo";
    auto bytes = goodBundle(someAudio());
    bytes.resize(bytes.size() - 1);
    writeFile(damaged, bytes);

    const auto first = importTool(bundle);
    const auto second = importTool(bundle);
    ASSERT_EQ(first.exitCode, 0) << first.text;
    ASSERT_EQ(second.exitCode, 0) << second.text;
    // Saving the same file again prints something new: a second session is made instead of the
    // first being found or replaced.
    EXPECT_NE(first.text, second.text);
    const auto refused = importTool(damaged);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.text, kDamaged);

    const auto listed = notebookTool("list");
    ASSERT_EQ(listed.exitCode, 0) << listed.text;
    std::vector<std::string> lines;
    std::istringstream text(listed.text);
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    // The match is exact in number, so it also shows that the refused file added no session. The
    // list prints, before the title, the same text that save printed, which lets each result be
    // tied to its line. The order of the two isn't promised.
    EXPECT_THAT(lines,
                ::testing::UnorderedElementsAre(first.text + " Weekly check-in", second.text + " Weekly check-in"));
    const auto account = root / "ViviRudadavEzuzivir" / "account-7";
    std::vector<fs::path> left;
    for (const auto& entry : fs::recursive_directory_iterator(account / "PendingDedoImports")) {
        // Empty folders may stay behind in the staging area; only files would be leftover copies.
        if (!entry.is_directory()) left.push_back(entry.path());
    }
    EXPECT_THAT(left, ::testing::IsEmpty()) << "the staged copies went";
    // One recording for each of the two saves, although both came from the same bundle, and none
    // from the refused file.
    EXPECT_EQ(std::distance(fs::directory_iterator(account / "recordings"), {}), 2);
}

}  // namespace
}  // namespace rizi::sharing
