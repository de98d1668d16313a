/*
 * Passes the notebook opening's calls on to VaultPreferences and turns a PreferencesError into its
 * sentence, so users of the interface see plain strings.
 */
#include "vault/vault_notebook_preferences.hpp"

namespace rizi::vault {
namespace {

// Only the text survives: a caller can show the failure but can no longer branch on its cause.
Result<void, std::string> described(const PreferencesResult& result) {
    if (!result) return fail(result.error().description());
    return {};
}

}  // namespace

Result<void, std::string> VaultNotebookPreferences::open(const std::filesystem::path& root,
                                                         const std::string& accountID, store::UserDefaults& defaults) {
    return described(preferences_.open(root, accountID, defaults));
}

Task<Result<void, std::string>> VaultNotebookPreferences::flushAsync() {
    co_return described(co_await preferences_.flushAsync());
}

Task<Result<void, std::string>> VaultNotebookPreferences::preservePendingForLockAsync() {
    co_return described(co_await preferences_.preservePendingForLockAsync());
}

}  // namespace rizi::vault
