#pragma once

// The study records' fixture documents (tests/study/fixtures), read as they are stored.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

namespace rizi::study::testing {

[[nodiscard]] inline std::filesystem::path fixturePath(const std::string& name) {
    return std::filesystem::path(RIZI_STUDY_FIXTURES_DIR) / name;
}

[[nodiscard]] inline std::string fixtureText(const std::string& name) {
    std::ifstream file(fixturePath(name), std::ios::binary);
    EXPECT_TRUE(file) << name;
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace rizi::study::testing
