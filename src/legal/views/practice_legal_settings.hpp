#pragma once

// The practice's legal section: the client consent form (read, copy, download) and the business
// associate agreement with the maker (review, accept, download). It keeps the practice's
// receipt: reads it from the encrypted preferences, restores an acceptance the legal service
// already holds, stores a new one after acceptance, and tells its host when a verified
// acceptance exists. The reading and accepting happen in the reader sheet it opens.

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/executor.hpp"
#include "base/result.hpp"
#include "base/task.hpp"
#include "base/task_handle.hpp"
#include "legal/practice_legal_documents.hpp"
#include "legal/practice_legal_service.hpp"
#include "legal/views/practice_legal_reader.hpp"
#include "model/preferences_store.hpp"

class QLabel;
class QVBoxLayout;

namespace rizi::ui_kit {
class AnimationClock;
}

namespace rizi::legal {

inline constexpr std::string_view kLocalCopyFailedText =
    "Your acceptance is saved online, but its local copy could not be saved. Reconnect to download it again.";

class PracticeLegalSettings final : public QWidget {
    Q_OBJECT
public:
    struct Parts {
        Executor* main = nullptr;
        ui_kit::AnimationClock* animations = nullptr;
        model::PreferencesStore* preferences = nullptr;  // the open notebook's encrypted preferences
        LegalResourceReader resources;
        std::optional<std::string> ownerID;  // none while nobody is signed in
        // A service for the owner; called only when there is one.
        std::function<std::unique_ptr<PracticeLegalService>(const std::string& ownerID)> makeService;
        DownloadOperation download;
        bool onboarding = false;
        std::function<void()> onExistingAcceptance;
    };

    explicit PracticeLegalSettings(Parts parts, QWidget* parent = nullptr);
    ~PracticeLegalSettings() override;

    // Never fails: a failure of the service or of the stored record leaves the state as it was.
    [[nodiscard]] Task<void> refreshAgreement();
    // The operation the reader runs: asks the service, keeps the receipt, and gives the accepted
    // agreement.
    [[nodiscard]] Task<Result<PracticeLegalDocument, PracticeLegalError>> acceptAgreement(
        model::TherapistProfile profile, Uuid requestID);
    void openReader(PracticeLegalDocument document, bool forAcceptance);
    void showAcceptedAgreement(const BAAReceipt& receipt);

    [[nodiscard]] const std::optional<BAAReceipt>& receipt() const { return receipt_; }
    [[nodiscard]] std::optional<BAAReceipt> verifiedReceipt() const;
    [[nodiscard]] const std::optional<std::string>& error() const { return error_; }
    [[nodiscard]] PracticeLegalReader* reader() const { return reader_; }
    // The section's controls by their texts, for tests.
    [[nodiscard]] QWidget* control(const QString& text) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    [[nodiscard]] std::string currentAgreementHash() const;
    [[nodiscard]] Result<void, PracticeLegalError> storeReceipt(const BAAReceipt& receipt);
    void notifyExistingAcceptance();
    void rebuild();
    void addDocumentRow(QVBoxLayout* block, const PracticeLegalDocument& document, const QString& subtitle);
    void startRefresh(bool normalizeFirst);
    void presentReader(LegalReaderSelection selection);
    void download(const PracticeLegalDocument& document);

    Parts parts_;
    std::optional<BAAReceipt> receipt_;
    std::optional<std::string> error_;
    PracticeLegalReader* reader_ = nullptr;
    QWidget* content_ = nullptr;
    bool appeared_ = false;
    std::vector<TaskHandle<void>> refreshes_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    Connection preferencesChanged_;
};

}  // namespace rizi::legal
