/*
 * Keeps the state of one account's notebook backup: it loads the stored state, checks it against
 * the keyring's checkpoint, turns it into status text and saves it again. loadLocalState comes
 * first, since it sets the owner and root that writeLocalState needs. The reads, writes and passes
 * run as tasks, and a reset can overtake them; each carries the generation it began under, and a
 * result from an older generation leaves the current fields alone. Changes are announced through
 * publish().
 */
#include "backup/notebook_backup_coordinator.hpp"

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <memory>
#include <utility>

#include "base/background.hpp"
#include "base/unicode.hpp"
#include "model/therapist_profile.hpp"

namespace rizi::backup {
namespace {

// An internet date-time with a fraction of a second ("2026-03-01T09:30:00.250Z"); none when
// there is no fraction or the text does not read.
std::optional<Date> parseWithFraction(std::string_view text) {
    // The length of "2026-03-01T09:30:00", so the dot of a fraction sits at this index.
    constexpr std::size_t kFractionStart = 19;
    if (text.size() <= kFractionStart + 1 || text[kFractionStart] != '.') return std::nullopt;
    std::size_t end = kFractionStart + 1;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])) != 0) ++end;
    if (end == kFractionStart + 1) return std::nullopt;
    // Splits the text in two: "2026-03-01T09:30:00.250Z" is read as "2026-03-01T09:30:00Z" plus
    // "0.250", and the quarter second is added at the end.
    const auto whole = std::string(text.substr(0, kFractionStart)).append(text.substr(end));
    const auto date = parseISO8601(whole);
    if (!date) return std::nullopt;
    const auto digits = "0" + std::string(text.substr(kFractionStart, end - kFractionStart));
    double fraction = 0;
    const auto read = std::from_chars(digits.data(), digits.data() + digits.size(), fraction);
    if (read.ec != std::errc()) return std::nullopt;
    return date->addingSeconds(fraction);
}

// "5 minutes ago", "1 day ago": the largest whole unit of the time since, full unit names and
// numbers always (never "yesterday"). English, as the sentence it ends.
std::string relativeText(double secondsAgo) {
    struct Unit {
        double seconds;
        URelativeDateTimeUnit unit;
    };
    // Largest first, because the loop takes the first unit that fits. Months count as 30 days and
    // years as 365, so 364 days read as "12 months ago".
    static constexpr Unit kUnits[] = {{31'536'000, UDAT_REL_UNIT_YEAR}, {2'592'000, UDAT_REL_UNIT_MONTH},
                                      {604'800, UDAT_REL_UNIT_WEEK},    {86'400, UDAT_REL_UNIT_DAY},
                                      {3'600, UDAT_REL_UNIT_HOUR},      {60, UDAT_REL_UNIT_MINUTE}};
    Unit chosen{1, UDAT_REL_UNIT_SECOND};
    for (const auto& unit : kUnits) {
        if (secondsAgo >= unit.seconds) {
            chosen = unit;
            break;
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::RelativeDateTimeFormatter formatter(icu::Locale::getEnglish(), nullptr, UDAT_STYLE_LONG,
                                             UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_FAILURE(status)) return {};
    icu::UnicodeString text;
    // Rounded down, so 90 minutes are "1 hour ago"; the minus sign is what makes ICU word it as
    // past.
    formatter.formatNumeric(-std::floor(secondsAgo / chosen.seconds), chosen.unit, text, status);
    if (U_FAILURE(status)) return {};
    std::string utf8;
    text.toUTF8String(utf8);
    return utf8;
}

}  // namespace

// The gateway gets a copy of the bound account and the member after it takes the original. Members
// are initialised in the order they are declared, so `gateway_` has to stay declared before
// `boundAccount_`.
NotebookBackupCoordinator::NotebookBackupCoordinator(Dependencies dependencies)
    : gateway_(std::move(dependencies.service), dependencies.boundAccount, std::move(dependencies.tokens)),
      boundAccount_(std::move(dependencies.boundAccount)),
      localStore_(dependencies.keychain),
      clock_(dependencies.clock),
      settleLocalWrites_(std::move(dependencies.settleLocalWrites)),
      preferences_(std::move(dependencies.preferences)),
      legalResources_(std::move(dependencies.legalResources)),
      signedInAccount_(std::move(dependencies.signedInAccount)),
      access_(std::move(dependencies.access)),
      accountFolder_(std::move(dependencies.accountFolder)),
      createdThisSession_(std::move(dependencies.createdThisSession)),
      setupCompleted_(std::move(dependencies.setupCompleted)),
      installRecoveredKey_(std::move(dependencies.installRecoveredKey)),
      reconcileAccount_(std::move(dependencies.reconcileAccount)),
      main_(dependencies.main),
      setupCanBeShown_(dependencies.setupCanBeShown) {}

// Cancels the same three tasks as reset(), and the gateway's calls as well, which reset() does not
// do.
NotebookBackupCoordinator::~NotebookBackupCoordinator() {
    lifetime_.end();
    operation_.cancel();
    timer_.cancel();
    loading_.cancel();
    gateway_.cancelAll();
}

void NotebookBackupCoordinator::publish() {
    changed.emit();
}

void NotebookBackupCoordinator::reset() {
    // The new generation is what makes work still in flight stale: readState sees the difference
    // after its next wait and gives up, and finishPass ignores the old pass. Clearing the handles
    // lets a new pass start at once.
    generation_ = Uuid::random();
    operation_.cancel();
    operation_ = {};
    timer_.cancel();
    timer_ = {};
    loading_.cancel();
    loading_ = {};
    owner_.reset();
    root_.reset();
    local_.reset();
    needsSetup_ = true;
    busy_ = false;
    showsSetup_ = false;
    status_ = kNotBackedUpText;
    lastBackupDate_.reset();
    error_.reset();
    publish();
}

Task<bool> NotebookBackupCoordinator::loadLocalState(std::string account, std::filesystem::path root) {
    // Not a coroutine itself, so the reset and the new owner take effect at the call, before the
    // task is awaited. The reset must come first, or readState would be handed a generation that
    // is about to be replaced.
    reset();
    owner_ = account;
    root_ = root;
    return readState(generation_, std::move(account), std::move(root));
}

Task<bool> NotebookBackupCoordinator::readState(Uuid generation, std::string account, std::filesystem::path root) {
    auto readFile = [&root] { return readLocalStateFile(root); };
    auto read = co_await runOn(backgroundExecutor(), std::move(readFile));
    // Checked after each wait: by now the fields may belong to another account, so a stale read
    // leaves without touching them, not even to report an error.
    if (generation_ != generation) co_return false;
    std::optional<NotebookLocalState> state;
    if (read && read->has_value()) {
        auto verifying = localStore_.verifyCheckpoint(**read, account);
        auto verified = co_await std::move(verifying);
        if (generation_ != generation) co_return false;
        if (verified) state = std::move(**read);
    }
    // A missing file is no error: it succeeds with no local state. An unreadable file and one the
    // checkpoint refuses both end here with the same text.
    if (!read || (read->has_value() && !state)) {
        error_ = std::string(kSetupUnreadableText);
        publish();
        co_return false;
    }
    local_ = std::move(state);
    if (local_ && local_->revision >= 1) applyLastCommitted(local_->lastCommittedAt);
    publish();
    co_return true;
}

bool NotebookBackupCoordinator::hasAgreementReceipt() const {
    if (!owner_ || !preferences_ || !legalResources_) return false;
    const auto* preferences = preferences_();
    if (preferences == nullptr) return false;
    const auto stored = preferences->dataForKey(legal::kReceiptKey);
    if (!stored) return false;
    const auto receipt =
        legal::decodeReceipt(std::string_view(reinterpret_cast<const char*>(stored->data()), stored->size()));
    if (!receipt) return false;
    const auto agreement = legal::loadPracticeDocument(
        legalResources_, legal::PracticeLegalDocument::resourceName(legal::PracticeLegalDocument::Kind::baa));
    if (!agreement) return false;
    // The receipt is checked against the signed-in account, or against the owner of the loaded
    // state when nobody is signed in.
    const auto signedIn = signedInAccount_ ? signedInAccount_() : std::nullopt;
    if (!receipt->verify(signedIn.value_or(*owner_))) return false;
    const auto profile = model::TherapistProfile::load(*preferences);
    if (unicode::trimmingWhitespaceAndNewlines(profile.name).empty()) return false;
    // Compared with the present profile and document, so a changed name, business name or
    // agreement text makes an older receipt stop counting.
    return receipt->matches(profile.name, profile.doingBusinessAs, legal::practiceDocumentHash(*agreement));
}

void NotebookBackupCoordinator::applyLastCommitted(const std::optional<std::string>& text) {
    if (!text) {
        status_ = kNotBackedUpText;
        lastBackupDate_.reset();
    } else {
        auto date = parseWithFraction(*text);
        // The first parser gives none for a time without a fraction, so the plain one is tried
        // next. If both fail, the status still says backed up and statusText shows it without a
        // time.
        lastBackupDate_ = date ? date : parseISO8601(*text);
        status_ = kBackedUpText;
    }
    publish();
}

bool NotebookBackupCoordinator::isRecentBackup(Date now) const {
    constexpr double kRecentSeconds = 20;
    // A backup dated in the future, as after the clock was set back, gives a negative difference
    // and counts as recent too.
    return status_ == kBackedUpText && lastBackupDate_ && now.secondsSince(*lastBackupDate_) < kRecentSeconds;
}

std::string NotebookBackupCoordinator::statusText(Date now) const {
    // Any other status is shown as it stands. For a backup, 10 seconds read as "just now", 45 as
    // "less than a minute ago" and 60 as "1 minute ago".
    if (status_ != kBackedUpText) return status_;
    if (!lastBackupDate_) return std::string(kBackedUpText);
    if (isRecentBackup(now)) return "Backed up just now";
    const auto secondsAgo = now.secondsSince(*lastBackupDate_);
    if (secondsAgo < 60) return "Backed up less than a minute ago";
    return std::string(kBackedUpText) + " " + relativeText(secondsAgo);
}

Task<BackupResult<void>> NotebookBackupCoordinator::writeLocalState(NotebookLocalState state) {
    if (!owner_ || !root_) co_return fail(sealing::VaultError::locked);
    // Copied before the first wait, because a reset during it clears the members. The file then
    // still goes to the account the call was made for, while `local_` is updated only if the
    // generation is unchanged.
    const auto account = *owner_;
    const auto root = *root_;
    const auto generation = generation_;
    // A state behind the checkpoint is refused before the file is written.
    if (state.revision > 0) {
        auto verifying = localStore_.verifyCheckpoint(state, account);
        auto verified = co_await std::move(verifying);
        if (!verified) co_return verified;
    }
    auto write = [&root, &state] { return writeLocalStateFile(root, state); };
    auto written = co_await runOn(backgroundExecutor(), std::move(write));
    if (!written) co_return written;
    if (generation_ == generation) local_ = state;
    if (state.revision == 0) co_return BackupResult<void>();
    // Stored after the file, so a failed write cannot leave a checkpoint ahead of the state on
    // disk, which the next load would refuse. If storing fails, the error is returned although the
    // file is already replaced.
    auto storing = localStore_.storeCheckpoint(state, account);
    auto stored = co_await std::move(storing);
    co_return stored;
}

void NotebookBackupCoordinator::startPass(std::filesystem::path root, std::shared_ptr<sealing::VaultAccess> access,
                                          std::string account, Executor& executor) {
    // One pass at a time: a request made while another is held is dropped, not queued.
    if (operation_.isValid()) return;
    operation_ = spawn(executor, runPass(generation_, std::move(root), std::move(access), std::move(account)));
}

void NotebookBackupCoordinator::finishPass(const Uuid& generation) {
    // A pass that outlived a reset must not clear the handle or the busy mark of the one that
    // followed it.
    if (generation_ != generation) return;
    operation_ = {};
    busy_ = false;
    publish();
}

}  // namespace rizi::backup
