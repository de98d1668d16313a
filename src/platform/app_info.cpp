/*
 * Fills the information dictionary from build constants and reads typed answers from it, and
 * separately checks the sign-in values for placeholders. The AppInfo readers accept any dictionary
 * and go through one lookup that reduces every failure to an empty result, after which each reader
 * applies its own fallback, if it has one.
 */
#include "platform/app_info.hpp"

#include "base/unicode.hpp"
#include "platform/build_configuration.hpp"

namespace rizi::platform {
namespace {

// A null dictionary, an absent key and a value of another type all give nothing: a version stored
// as the integer 2 is reported as "Unknown", not "2".
std::optional<std::string> textValue(const InfoDictionary* info, std::string_view key) {
    if (info == nullptr) return std::nullopt;
    const auto found = info->find(key);
    if (found == info->end()) return std::nullopt;
    if (const auto* text = std::get_if<std::string>(&found->second)) return *text;
    return std::nullopt;
}

InfoDictionary makeMainInfoDictionary() {
    InfoDictionary info;
    info.emplace(kVersionKey, std::string(build::kAppVersion));
    info.emplace(kBuildKey, std::string(build::kAppBuild));
    // An empty domain is left out, so notebookPasskeyDomain returns nothing instead of empty text.
    // The other entries are stored as they are.
    if (std::string_view(build::kNotebookPasskeyDomain).size() > 0) {
        info.emplace(kNotebookPasskeyDomainKey, std::string(build::kNotebookPasskeyDomain));
    }
    info.emplace(kAnalyticsTokenKey, std::string(build::kAnalyticsToken));
    info.emplace(kUpdateFeedKey, std::string(build::kUpdateFeedUrl));
    return info;
}

}  // namespace

const InfoDictionary& mainInfoDictionary() {
    // Built on the first call, with initialization guarded by the language against concurrent
    // callers; later calls return the same object.
    static const InfoDictionary info = makeMainInfoDictionary();
    return info;
}

std::string AppInfo::version(const InfoDictionary* info) {
    return textValue(info, kVersionKey).value_or("Unknown");
}

std::string AppInfo::build(const InfoDictionary* info) {
    return textValue(info, kBuildKey).value_or("1");
}

std::optional<std::string> AppInfo::notebookPasskeyDomain(const InfoDictionary* info) {
    return textValue(info, kNotebookPasskeyDomainKey);
}

std::string_view AppEnvironment::backendAnonKey() {
    return build::kBackendAnonKey;
}
std::string_view AppEnvironment::googleClientId() {
    return build::kGoogleClientId;
}
std::string_view AppEnvironment::googleServerClientId() {
    return build::kGoogleServerClientId;
}

bool AppEnvironment::isPlaceholder(std::string_view value) {
    if (unicode::trimmingWhitespaceAndNewlines(value).empty()) return true;
    return value.find("REPLACE_WITH") != std::string_view::npos;
}

std::optional<std::string> AppEnvironment::validate(std::string_view anonKey, std::string_view clientId,
                                                    std::string_view serverClientId) {
    if (isPlaceholder(anonKey)) {
        return "Supabase is not configured. Set AppEnvironment.supabaseAnonKey before signing in.";
    }
    // One message covers both Google values. If the backend key is a placeholder too, this message
    // appears only once that key is set.
    if (isPlaceholder(clientId) || isPlaceholder(serverClientId)) {
        return "Google Sign-In is not configured. Set AppEnvironment.googleClientID and googleServerClientID.";
    }
    return std::nullopt;
}

}  // namespace rizi::platform
