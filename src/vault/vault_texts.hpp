#pragma once

// The words of the vault's lock screen, settings panel and presence sheet, in one place so the
// cards, the screen's state and the tests agree on them. The presence check is the account's own login
// (PAM under the program's service), so the texts speak of the login password.

#include <string_view>

namespace rizi::vault::texts {

inline constexpr std::string_view kUnlockTitle = "Unlock Notebook";
inline constexpr std::string_view kUnlockMessage = "Use your login password to open your encrypted notebook.";
inline constexpr std::string_view kUnlockButton = "Unlock with Login Password";
inline constexpr std::string_view kSignOut = "Sign Out";
inline constexpr std::string_view kProtecting = "Protecting your data";

inline constexpr std::string_view kSetupTitle = "Secure Private Notebook";
inline constexpr std::string_view kCheckingMessage = "Checking for your notebook\u2026";
inline constexpr std::string_view kConnectMessage = "Connect to check for your notebook.";
inline constexpr std::string_view kRecoverMessage = "Use your recovery PDF or 24-word phrase to access your notebook.";
inline constexpr std::string_view kSetUpMessage = "Set up protection before creating notes.";
inline constexpr std::string_view kRestoreTitle = "Restore your notebook";
inline constexpr std::string_view kRestoreMessage = "Unlock your saved notebook with the passkey on your security key.";

inline constexpr std::string_view kCheckingButton = "Checking\u2026";
inline constexpr std::string_view kTryAgainButton = "Try Again";
inline constexpr std::string_view kRecoverButton = "Recover Notebook";
inline constexpr std::string_view kContinueButton = "Continue";
inline constexpr std::string_view kRestoreButton = "Restore with Security Key";
inline constexpr std::string_view kOpenButton = "Open Encrypted Data";

inline constexpr std::string_view kLookUpFailed =
    "Could not check for an existing notebook. Connect to the internet and retry.";
inline constexpr std::string_view kNotebookUnlocked = "Notebook unlocked";

inline constexpr std::string_view kSettingsHeading = "Local data is encrypted";
inline constexpr std::string_view kSettingsProtection =
    "Unlock with your login password. Your notebook locks when your computer sleeps or its screen locks. "
    "Clinical AI requests run only while unlocked.";
inline constexpr std::string_view kSettingsRecovery =
    "Keep your recovery words in a protected location accessible without this computer. Manage recovery and "
    "backup above.";
inline constexpr std::string_view kLockNow = "Lock Now";

// The presence sheet, asked when the notebook key is read: why (the moment), whose password,
// and its buttons. The account is the Linux user PAM checks, named as this computer names it.
inline constexpr std::string_view kCreatingReason = "Create your encrypted Rizi Divirur notebook";
inline constexpr std::string_view kUnlockingReason = "Unlock your encrypted Rizi Divirur data";
inline constexpr std::string_view kRestoringReason = "Restore your encrypted Rizi Divirur notebook";
inline constexpr std::string_view kPresenceAccountBefore = "Enter the password of ";
inline constexpr std::string_view kPresenceAccountAfter = " on this computer.";
inline constexpr std::string_view kPasswordField = "Password";
inline constexpr std::string_view kCreateConfirm = "Create Notebook";
inline constexpr std::string_view kUnlockConfirm = "Unlock";
inline constexpr std::string_view kRestoreConfirm = "Restore Notebook";
inline constexpr std::string_view kCancel = "Cancel";

}  // namespace rizi::vault::texts
