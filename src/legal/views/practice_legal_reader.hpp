#pragma once

// The sheet in which the therapist reads one practice document, downloads it as a PDF, copies
// the consent form and, when opened for an agreement not yet accepted, confirms and accepts it.
// The owner performs the acceptance (`AcceptOperation`); the sheet owns the confirmation, the
// busy states and its error line. Every acceptance from one sheet sends the same request
// identifier, so a retry after a lost reply cannot record a second acceptance.

#include <QDialog>
#include <QPointer>
#include <functional>
#include <optional>

#include "base/executor.hpp"
#include "base/result.hpp"
#include "base/task.hpp"
#include "base/task_handle.hpp"
#include "base/uuid.hpp"
#include "legal/practice_legal_documents.hpp"
#include "model/therapist_profile.hpp"
#include "ui_kit/animation.hpp"

class QCheckBox;
class QGraphicsOpacityEffect;
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class QHBoxLayout;

namespace rizi::ui_kit {
class AnimationClock;
class DocumentActionButton;
}  // namespace rizi::ui_kit

namespace rizi::legal {

class LegalDocumentPaper;

// What a reader shows; each opening makes a new one.
struct LegalReaderSelection {
    Uuid id = Uuid::random();
    PracticeLegalDocument document;
    // Present only when the sheet offers the agreement's acceptance: its name signs.
    std::optional<model::TherapistProfile> profile;
};

using AcceptOperation =
    std::function<Task<Result<PracticeLegalDocument, PracticeLegalError>>(model::TherapistProfile, Uuid)>;
// Asks where to save the document's PDF and saves it; calls back with the outcome.
using DownloadOperation = std::function<void(QWidget* parent, const PracticeLegalDocument&,
                                             std::function<void(Result<void, PracticeLegalError>)>)>;

class PracticeLegalReader final : public QDialog {
    Q_OBJECT
public:
    PracticeLegalReader(Executor& main, ui_kit::AnimationClock& animations, LegalReaderSelection selection,
                        bool simpleAcceptance, AcceptOperation onAccept, DownloadOperation download,
                        QWidget* parent = nullptr);
    ~PracticeLegalReader() override;

    [[nodiscard]] const LegalReaderSelection& selection() const { return selection_; }
    [[nodiscard]] const PracticeLegalDocument& displayedDocument() const;
    [[nodiscard]] const Uuid& requestID() const { return requestID_; }
    [[nodiscard]] bool isAccepting() const { return accepting_; }
    [[nodiscard]] bool isDownloading() const { return downloading_; }
    [[nodiscard]] const std::optional<std::string>& error() const { return error_; }

    // The controls, for tests and keyboard use.
    [[nodiscard]] QCheckBox* agreementBox() const { return agrees_; }
    [[nodiscard]] ui_kit::DocumentActionButton* acceptButton() const { return accept_; }
    [[nodiscard]] ui_kit::DocumentActionButton* downloadButton() const { return download_; }
    [[nodiscard]] QWidget* copyButton() const { return copy_; }
    [[nodiscard]] QLabel* acceptedLabel() const { return accepted_; }
    [[nodiscard]] QLabel* titleLabel() const { return title_; }
    [[nodiscard]] LegalDocumentPaper* paper() const { return paper_; }
    [[nodiscard]] QScrollArea* scrollArea() const { return scroll_; }
    // How far the paper has come in (0 hidden, 1 in place), and how far below its place it sits.
    [[nodiscard]] double revealProgress() const { return reveal_.value(); }
    [[nodiscard]] int paperDrop() const;

    // Escape and the close button do nothing while an acceptance runs.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applyReveal();
    void build();
    void refresh();
    void startAcceptance();
    void startDownload();
    [[nodiscard]] Task<void> runAcceptance();
    [[nodiscard]] bool offersAcceptance() const;

    Executor& main_;
    ui_kit::AnimationClock& animations_;
    LegalReaderSelection selection_;
    bool simpleAcceptance_;
    AcceptOperation onAccept_;
    DownloadOperation downloadDocument_;
    Uuid requestID_ = Uuid::random();
    bool accepting_ = false;
    bool downloading_ = false;
    std::optional<PracticeLegalDocument> acceptedDocument_;
    std::optional<std::string> error_;
    std::optional<TaskHandle<void>> acceptance_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool revealed_ = false;
    ui_kit::AnimatedValue reveal_{animations_, 0, [this] { applyReveal(); }};

    QLabel* title_ = nullptr;
    QToolButton* close_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    LegalDocumentPaper* paper_ = nullptr;
    QVBoxLayout* paperPadding_ = nullptr;
    QGraphicsOpacityEffect* paperOpacity_ = nullptr;
    QLabel* confirmation_ = nullptr;
    QLabel* simpleNote_ = nullptr;
    QCheckBox* agrees_ = nullptr;
    QLabel* errorLine_ = nullptr;
    QWidget* copy_ = nullptr;
    QHBoxLayout* actions_ = nullptr;
    ui_kit::DocumentActionButton* download_ = nullptr;
    ui_kit::DocumentActionButton* accept_ = nullptr;
    QLabel* accepted_ = nullptr;
};

}  // namespace rizi::legal
