#pragma once

// The outermost frame of a developer tool's main: whatever the body throws ends the tool with
// one line on standard error and status 1, never with an abort. A path the file system refuses
// (too long, not a folder, unreadable) reads as the notebook's own file errors do.

#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "base/files.hpp"

namespace rizi::tools {

template <class Body>
int runTool(std::string_view name, Body&& body) noexcept {
    try {
        std::string problem;
        try {
            return body();
        } catch (const std::filesystem::filesystem_error& error) {
            problem = error.path1().empty()
                          ? error.code().message()
                          : files::FileError{"use", error.path1().string(), error.code().value()}.description();
        } catch (const std::exception& error) {
            problem = error.what();
        } catch (...) {
            problem = "stopped by an unexpected error";
        }
        std::cerr << name << ": " << problem << "\n";
    } catch (...) {
        // Not even the line could be written; the status still tells.
    }
    return 1;
}

}  // namespace rizi::tools
