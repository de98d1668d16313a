/*
 * Builds the inputs and fixed values the targets work on, and the check that ends a run. The key,
 * the clock and the scratch folder are function statics, made on first use and shared by later
 * calls in the process. A failed check aborts, so whatever the current input left in the scratch
 * folder stays there.
 */
#include "fuzz_support.hpp"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>

#include "base/clock.hpp"

namespace rizi::fuzz {

// The parts are views into `text`, so its bytes must outlive them. "a\n\nb" cut at "\n" gives "a",
// "" and "b"; empty text gives one empty part, so the first part can be read without a check. The
// separator must not be empty, or the loop would find it at 0 forever.
std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto found = text.find(separator);
        if (found == std::string_view::npos) break;
        parts.push_back(text.substr(0, found));
        text.remove_prefix(found + separator.size());
    }
    parts.push_back(text);
    return parts;
}

std::string replaced(std::string_view text, std::string_view placeholder, std::string_view value) {
    std::string result;
    for (;;) {
        const auto found = text.find(placeholder);
        if (found == std::string_view::npos) break;
        result.append(text.substr(0, found)).append(value);
        // The search goes on behind the placeholder in the source, so a placeholder inside `value`
        // is not replaced again.
        text.remove_prefix(found + placeholder.size());
    }
    return result.append(text);
}

const crypto::SymmetricKey& fixedKey() {
    static const crypto::SymmetricKey key = [] {
        std::array<std::uint8_t, crypto::SymmetricKey::kSize> bytes{};
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(0xA0 + i);
        return *crypto::SymmetricKey::fromBytes(bytes);
    }();
    return key;
}

std::shared_ptr<sealing::VaultAccess> unlockedAccess() {
    static SystemClock clock;
    return std::make_shared<sealing::VaultAccess>(std::string(kAccount),
                                                  *crypto::SymmetricKey::fromBytes(fixedKey().bytes()),
                                                  clock.now().addingSeconds(365.0 * 24 * 3600), clock);
}

namespace {

struct ScratchFolder {
    std::filesystem::path path;
    ScratchFolder() {
        std::error_code error;
        auto base = std::filesystem::temp_directory_path(error);
        if (error) base = "/tmp";
        // The process id keeps targets running side by side out of each other's folder.
        path = base / ("rizi-fuzz-" + std::to_string(::getpid()));
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

}  // namespace

const std::filesystem::path& emptyScratchFolder() {
    static ScratchFolder folder;
    std::error_code error;
    std::filesystem::remove_all(folder.path, error);
    std::filesystem::create_directories(folder.path, error);
    require(!error, "the scratch folder can be made");
    std::filesystem::permissions(folder.path, std::filesystem::perms::owner_all, error);
    return folder.path;
}

void require(bool condition, const char* promise) {
    if (condition) return;
    std::fprintf(stderr, "broken promise: %s\n", promise);
    std::abort();
}

}  // namespace rizi::fuzz
