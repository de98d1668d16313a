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

// A tool's whole main: its arguments parsed by `parse` (an optional of its options), the usage
// and status 2 when they do not parse, otherwise `body` with the options, framed as above.
template <class Parse, class Body>
int runToolWithOptions(int argc, char** argv, std::string_view name, std::string_view usage, Parse&& parse,
                       Body&& body) {
    const auto options = parse(argc, argv);
    if (!options) {
        std::cerr << usage;
        return 2;
    }
    return runTool(name, [&] { return body(*options); });
}

}  // namespace rizi::tools
