// The speaker separation library through its C interface: what it refuses, and how.

#include <sys/stat.h>
#include <tavi_tessaphon.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "transcription/speaker_diarization.hpp"

namespace rizi::transcription {
namespace {

// The library's answer for `samples`, and its status; the text is released here.
struct TessaphonAnswer {
    std::int32_t status = -1;
    // Kept apart from the document so that a null pointer can be told from an empty text.
    bool text = false;
    std::string document;
};

// Makes one call and takes over its result. The length starts at -1, so finding 0 without a text
// proves that the library wrote it even when it refused. The text has to be copied before it is
// freed, and the free call also runs with null after a refusal.
TessaphonAnswer askTessaphon(const char* directory, const float* samples, std::int64_t count) {
    char* text = nullptr;
    std::int64_t length = -1;
    TessaphonAnswer answer;
    answer.status = dedo_tessaphon_diarize(directory, samples, count, &text, &length);
    answer.text = text != nullptr;
    if (text != nullptr) {
        // The length given by the library sets the size, so the copy does not depend on a
        // terminator.
        answer.document.assign(text, static_cast<std::size_t>(length));
    } else {
        EXPECT_EQ(length, 0) << "no text, no length";
    }
    dedo_tessaphon_free_string(text);
    return answer;
}

std::string bundledThresholds() {
    const auto models = bundledDiarizationModels();
    EXPECT_TRUE(models);
    std::ifstream file(*models / "tessaphon.json");
    return {std::istreambuf_iterator<char>(file), {}};
}

// Each row spoils one argument and keeps the others valid, so the status can be traced to that
// argument.
TEST(TessaphonLibraryTest, BadArgumentsAreRefusedWithNoText) {
    const auto models = bundledDiarizationModels()->string();
    const std::vector<float> samples(1'600, 0.1F);
    char* text = nullptr;
    std::int64_t length = 0;
    struct Case {
        const char* what;
        const char* directory;
        const float* samples;
        std::int64_t count;
        char** text;
        std::int64_t* length;
    };
    // The rows hold pointers to the locals above, which therefore have to outlive the loop.
    for (const auto& call : std::vector<Case>{
             {"no model folder", nullptr, samples.data(), 1'600, &text, &length},
             {"no samples", models.c_str(), nullptr, 1'600, &text, &length},
             {"a negative count", models.c_str(), samples.data(), -1, &text, &length},
             {"no place for the text", models.c_str(), samples.data(), 1'600, nullptr, &length},
             {"no place for the length", models.c_str(), samples.data(), 1'600, &text, nullptr},
         }) {
        // All rows share these two variables, so they are reset to keep one call's output from
        // reaching the checks of the next.
        text = nullptr;
        length = 0;
        EXPECT_EQ(dedo_tessaphon_diarize(call.directory, call.samples, call.count, call.text, call.length),
                  TAVI_TESSAPHON_BAD_ARGUMENTS)
            << call.what;
        EXPECT_EQ(text, nullptr) << call.what;
        EXPECT_EQ(length, 0) << call.what;
    }
    dedo_tessaphon_free_string(nullptr);  // releasing nothing is allowed
}

TEST(TessaphonLibraryTest, AModelFolderWithoutAUsableThresholdsFileIsRefusedWithNoText) {
    const auto good = nlohmann::json::parse(bundledThresholds());
    // Edits a copy of the bundled document, so each row differs from an accepted file only by its
    // own change.
    auto changed = [&](auto change) {
        auto document = good;
        change(document);
        return document.dump();
    };
    // The same samples are accepted with the copied file at the end, so the refusals before it
    // come from the folder and not from the audio.
    const std::vector<float> samples(16'000, 0.1F);
    struct Case {
        const char* what;
        std::optional<std::string> thresholds;  // absent: no file
    };
    // In the row with trailing bytes, the explicit length 3 keeps the NUL in the string. A reader
    // that stopped at the NUL would see a valid document and accept it. For the components, 24
    // lies between the powers 16 and 32.
    for (const auto& [what, thresholds] : std::vector<Case>{
             {"no thresholds file", std::nullopt},
             {"not JSON", "{\"format\": 2,"},
             {"another format", changed([](auto& d) { d["format"] = 1; })},
             {"bytes after the document", good.dump() + std::string("\0{}", 3)},
             {"a threshold missing", changed([](auto& d) { d["change"].erase("distance"); })},
             {"an unknown threshold", changed([](auto& d) { d["change"]["distanse"] = 0.3; })},
             {"an unknown group", changed([](auto& d) { d["extra"] = nlohmann::json::object(); })},
             {"a threshold as text", changed([](auto& d) { d["turns"]["joinGapSeconds"] = "1.0"; })},
             {"a threshold out of range", changed([](auto& d) { d["activity"]["hangoverSeconds"] = -0.1; })},
             {"a step longer than its window", changed([](auto& d) {
                  // Both values are set, so the row does not depend on the bundled ones: 0.9
                  // exceeds 0.5.
                  d["change"]["stepSeconds"] = 0.9;
                  d["change"]["windowSeconds"] = 0.5;
              })},
             {"a count that is no whole number", changed([](auto& d) { d["grouping"]["iterations"] = 2.5; })},
             {"components that are no power of two", changed([](auto& d) { d["background"]["components"] = 24; })},
             {"more components kept than there are", changed([](auto& d) {
                  // 4 is itself a power of two, so only keeping 8 out of 4 breaks a rule here.
                  d["background"]["components"] = 4;
                  d["background"]["topComponents"] = 8;
              })},
         }) {
        // A fresh folder for each row, so that the row without a file does not find one left by
        // another.
        testing::TempDir folder;
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the library opens it.
        if (thresholds) std::ofstream(folder / "tessaphon.json") << *thresholds;
        const auto answer = askTessaphon(folder.path().c_str(), samples.data(), 16'000);
        EXPECT_EQ(answer.status, TAVI_TESSAPHON_BROKEN_MODELS) << what;
        EXPECT_FALSE(answer.text) << what;
    }

    testing::TempDir parent;
    const auto missing = (parent / "missing").string();
    EXPECT_EQ(askTessaphon(missing.c_str(), samples.data(), 16'000).status, TAVI_TESSAPHON_BROKEN_MODELS);
    // A FIFO in the file's place is refused at once, not waited on for a writer.
    testing::TempDir fifo;
    // Fatal, because without the FIFO the folder would be empty and the refusal below would prove
    // only that a file is missing.
    ASSERT_EQ(::mkfifo((fifo / "tessaphon.json").c_str(), 0600), 0);
    EXPECT_EQ(askTessaphon(fifo.path().c_str(), samples.data(), 16'000).status, TAVI_TESSAPHON_BROKEN_MODELS);
    // A copy of the bundled file is accepted wherever it lies.
    testing::TempDir copy;
    std::ofstream(copy / "tessaphon.json") << bundledThresholds();
    EXPECT_EQ(askTessaphon(copy.path().c_str(), samples.data(), 16'000).status, TAVI_TESSAPHON_OK);
}

TEST(TessaphonLibraryTest, SilenceAndNoSamplesHaveNoTurns) {
    const auto models = bundledDiarizationModels()->string();
    const std::vector<float> silence(16'000 * 3, 0.0F);
    // A null pointer is accepted together with a count of 0, while the same pointer with 1,600
    // samples is a bad argument.
    for (const auto& answer : {askTessaphon(models.c_str(), nullptr, 0),
                               askTessaphon(models.c_str(), silence.data(), 10),  // shorter than a frame
                               askTessaphon(models.c_str(), silence.data(), 16'000 * 3)}) {
        EXPECT_EQ(answer.status, TAVI_TESSAPHON_OK);
        // Finding no speech is a success with a document, unlike a refusal, which has no text at
        // all.
        EXPECT_EQ(answer.document, R"({"turns":[]})");
    }
}

}  // namespace
}  // namespace rizi::transcription
