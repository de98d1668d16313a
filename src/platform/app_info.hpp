#pragma once

// What the build says about itself: the application information (version, build, passkey
// domain, analytics token, update feed) and the values of the older sign-in paths with their
// placeholder check. Pure reads of constants configured at build time.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace rizi::platform {

// The application's information dictionary: keys as the product names them, values typed as
// they were written (a version stored as a number is not a version).
using InfoValue = std::variant<std::string, std::int64_t, double, bool>;
using InfoDictionary = std::map<std::string, InfoValue, std::less<>>;

inline constexpr std::string_view kVersionKey = "CFBundleShortVersionString";
inline constexpr std::string_view kBuildKey = "CFBundleVersion";
inline constexpr std::string_view kNotebookPasskeyDomainKey = "NotebookPasskeyDomain";
inline constexpr std::string_view kAnalyticsTokenKey = "MixpanelToken";
inline constexpr std::string_view kUpdateFeedKey = "SUFeedURL";

// The dictionary built from this build's configuration.
[[nodiscard]] const InfoDictionary& mainInfoDictionary();

class AppInfo final {
public:
    // "Unknown" unless the dictionary holds the version as text.
    [[nodiscard]] static std::string version(const InfoDictionary* info = &mainInfoDictionary());
    // "1" unless the dictionary holds the build number as text.
    [[nodiscard]] static std::string build(const InfoDictionary* info = &mainInfoDictionary());
    [[nodiscard]] static std::optional<std::string> notebookPasskeyDomain(
        const InfoDictionary* info = &mainInfoDictionary());
};

// Build-time values of the older sign-in paths. They are checked where a path uses them.
class AppEnvironment final {
public:
    [[nodiscard]] static std::string_view backendAnonKey();
    [[nodiscard]] static std::string_view googleClientId();
    [[nodiscard]] static std::string_view googleServerClientId();

    // Empty or blank after trimming white space and line breaks, or still holding "REPLACE_WITH".
    [[nodiscard]] static bool isPlaceholder(std::string_view value);
    // The message naming what is not configured, backend first; nothing when all are set.
    [[nodiscard]] static std::optional<std::string> validate(std::string_view anonKey, std::string_view clientId,
                                                             std::string_view serverClientId);
};

}  // namespace rizi::platform
