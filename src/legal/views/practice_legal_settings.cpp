/*
 * Shows the practice's legal documents and rebuilds the whole content from the stored profile,
 * receipt_ and error_ whenever one of them may have changed. The first show and each later
 * activation of the program start refreshAgreement(), which reads the locally stored receipt and
 * then asks the service for its own. The reader calls back into acceptAgreement(), which records
 * an acceptance with the service first and locally second. verifiedReceipt() decides what counts
 * as accepted, and both the layout and the reader's offer to accept follow from it. Work that
 * outlives the widget is stopped by the shared alive_ flag.
 */
#include "legal/views/practice_legal_settings.hpp"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/unicode.hpp"
#include "legal/views/legal_paper_preview.hpp"
#include "model/therapist_profile.hpp"
#include "ui_kit/views/copy_text_button.hpp"
#include "ui_kit/views/document_action_style.hpp"

namespace rizi::legal {
namespace {

using DocumentKind = PracticeLegalDocument::Kind;

constexpr int kLegalSectionSpacing = 20;
constexpr int kLegalBlockSpacing = 12;
constexpr int kLegalActionSpacing = 20;

QString sectionText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Plain text format keeps names and error messages from being read as markup. A caption is two
// points smaller than the label's own font, so 13 becomes 11.
QLabel* legalSecondaryLabel(const QString& text, QWidget* parent, bool caption = false) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setForegroundRole(QPalette::PlaceholderText);
    if (caption) {
        auto font = label->font();
        font.setPointSizeF(font.pointSizeF() - 2);
        label->setFont(font);
    }
    return label;
}

}  // namespace

PracticeLegalSettings::PracticeLegalSettings(Parts parts, QWidget* parent) : QWidget(parent), parts_(std::move(parts)) {
    // rebuild() adds the content to layout(), so this layout must be installed before the first
    // rebuild.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    preferencesChanged_ = parts_.preferences->observeChanges([this] { rebuild(); });
    // Coming back to the program asks the service again: an acceptance made elsewhere shows.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // Activations before the first show are ignored: showEvent() starts the first refresh, and
        // that one normalizes the stored profile beforehand.
        if (state == Qt::ApplicationActive && appeared_) startRefresh(false);
    });
    rebuild();
}

PracticeLegalSettings::~PracticeLegalSettings() {
    *alive_ = false;
    // Several refreshes may be running at once, so each handle is cancelled. The flag is already
    // false by now, and a refresh that still resumes returns at its check.
    for (const auto& refresh : refreshes_) refresh.cancel();
}

void PracticeLegalSettings::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Later shows do not ask the service again; from then on only activation of the program does.
    if (appeared_) return;
    appeared_ = true;
    startRefresh(true);
}

// A failed normalization is shown as an error but does not stop the refresh, which works from the
// profile as stored.
void PracticeLegalSettings::startRefresh(bool normalizeFirst) {
    if (normalizeFirst) {
        if (auto normalized = model::TherapistProfile::normalizeStored(*parts_.preferences); !normalized) {
            error_ = normalized.error();
            rebuild();
        }
    }
    // Drops finished handles so the list does not grow with every activation. Running ones stay,
    // because the destructor needs them to cancel.
    std::erase_if(refreshes_, [](const TaskHandle<void>& handle) { return handle.isDone(); });
    refreshes_.push_back(spawn(*parts_.main, refreshAgreement()));
}

std::string PracticeLegalSettings::currentAgreementHash() const {
    const auto text = loadPracticeDocument(parts_.resources, PracticeLegalDocument::resourceName(DocumentKind::baa));
    // An agreement that cannot be read matches no receipt.
    return text ? practiceDocumentHash(*text) : std::string();
}

// Returns the receipt only while it matches the current name, business name and shipped agreement
// text. The profile and hash are read afresh on each call, so an edit to either takes effect at
// the next rebuild. receipt_ itself is kept when it no longer matches, and rebuild() then offers
// it as a previous acceptance.
std::optional<BAAReceipt> PracticeLegalSettings::verifiedReceipt() const {
    if (!receipt_) return std::nullopt;
    const auto profile = model::TherapistProfile::load(*parts_.preferences);
    const auto hash = currentAgreementHash();
    // An empty hash means the agreement could not be read, and is refused before any comparison.
    if (hash.empty() || !receipt_->matches(profile.name, profile.doingBusinessAs, hash)) return std::nullopt;
    return receipt_;
}

// Writes only the local copy and leaves receipt_ alone, so callers set that themselves. An
// encoding error returns before anything is written.
Result<void, PracticeLegalError> PracticeLegalSettings::storeReceipt(const BAAReceipt& receipt) {
    auto text = encodeReceipt(receipt);
    if (!text) return fail(PracticeLegalError{text.error().description(), PracticeLegalError::Kind::passedOn});
    parts_.preferences->setData(kReceiptKey, std::vector<std::uint8_t>(text->begin(), text->end()));
    // The write's outcome is not taken from setData(); it is picked up here from the failure the
    // preferences keep.
    if (auto failure = parts_.preferences->storedFailure())
        return fail(PracticeLegalError{std::move(*failure), PracticeLegalError::Kind::passedOn});
    return {};
}

// Runs after each refresh that reaches its end, so the owner's callback can be called more than
// once for the same acceptance.
void PracticeLegalSettings::notifyExistingAcceptance() {
    if (!verifiedReceipt() || parts_.preferences->storedFailure()) return;
    if (parts_.onExistingAcceptance) parts_.onExistingAcceptance();
}

Task<void> PracticeLegalSettings::refreshAgreement() {
    // Without an owner there is nobody to verify a receipt for or to ask about, so the content
    // stays as it is.
    if (!parts_.ownerID) co_return;
    const auto alive = alive_;
    const auto owner = *parts_.ownerID;
    // The stored copy is read only while none is in memory. One that does not decode, or fails
    // verification for this owner, is passed over as if absent, and the service is still asked.
    if (!receipt_) {
        if (const auto stored = parts_.preferences->dataForKey(kReceiptKey)) {
            auto decoded =
                decodeReceipt(std::string_view(reinterpret_cast<const char*>(stored->data()), stored->size()));
            if (decoded && decoded->verify(owner)) receipt_ = std::move(decoded).value();
        }
    }
    auto service = parts_.makeService(owner);
    auto status = co_await service->status();
    if (!*alive) co_return;
    // The service's receipt replaces the local one only when it is for this agreement version and
    // the shipped text. When the request fails or nothing matches, the local receipt stays in use.
    // The result of storing is dropped because the receipt already counts in memory and a later
    // refresh can fetch it again.
    if (status && status->version == kAgreementVersion && status->documentHash == currentAgreementHash() &&
        status->receipt) {
        // An acceptance made on another computer, or lost here, comes back from the service.
        receipt_ = status->receipt;
        (void)storeReceipt(*receipt_);
    }
    // Runs after a failed request too, since a receipt read from the preferences above may have
    // changed what is shown.
    rebuild();
    notifyExistingAcceptance();
}

// Called by the reader through the function given in presentReader(). The profile is the one the
// reader displayed, not a fresh load, so what is signed is what the user saw.
Task<Result<PracticeLegalDocument, PracticeLegalError>> PracticeLegalSettings::acceptAgreement(
    model::TherapistProfile profile, Uuid requestID) {
    if (!parts_.ownerID)
        co_return fail(
            PracticeLegalError{std::string(kNotAuthenticatedText), PracticeLegalError::Kind::notAuthenticated});
    const auto alive = alive_;
    // The hash of the agreement as shipped, not of the pending text with its status lines.
    const auto hash = currentAgreementHash();
    auto service = parts_.makeService(*parts_.ownerID);
    auto accepted = co_await service->accept(profile.name, profile.doingBusinessAs, hash, requestID);
    // The error goes back to the reader, which shows it in its own error line; error_ here is left
    // untouched.
    if (!accepted) co_return fail(std::move(accepted).error());
    // The section was destroyed during the wait, so its members cannot be used, and the coroutine
    // ends as cancelled instead of returning a document.
    if (!*alive) throw CancelledError();
    receipt_ = *accepted;
    // The service has accepted by this point, so a failed local save does not undo anything: the
    // receipt stays in memory, the reader still gets its document, and only the section's error
    // line tells of the missing copy.
    if (storeReceipt(*receipt_)) {
        error_.reset();
    } else {
        error_ = std::string(kLocalCopyFailedText);
    }
    rebuild();
    co_return receipt_->acceptedDocument();
}

void PracticeLegalSettings::openReader(PracticeLegalDocument document, bool forAcceptance) {
    LegalReaderSelection selection{.document = std::move(document)};
    // The profile is what makes the reader offer acceptance. Pressing the preview of an agreement
    // without a verified receipt therefore offers it just as Review and Accept does, while the
    // consent form's preview opens for reading only.
    if (forAcceptance || (selection.document.kind == DocumentKind::baa && !verifiedReceipt()))
        selection.profile = model::TherapistProfile::load(*parts_.preferences);
    presentReader(std::move(selection));
}

// No profile is passed, so the earlier agreement opens for reading only, even though it does not
// count as accepted now.
void PracticeLegalSettings::showAcceptedAgreement(const BAAReceipt& receipt) {
    presentReader(LegalReaderSelection{.document = receipt.acceptedDocument()});
}

void PracticeLegalSettings::presentReader(LegalReaderSelection selection) {
    // QDialog routes close() through reject(), which the reader ignores while an acceptance is
    // running.
    if (reader_ != nullptr) reader_->close();
    reader_ = new PracticeLegalReader(
        *parts_.main, *parts_.animations, std::move(selection), parts_.onboarding,
        [this](model::TherapistProfile profile, Uuid id) { return acceptAgreement(std::move(profile), id); },
        parts_.download, this);
    reader_->setAttribute(Qt::WA_DeleteOnClose);
    // A reader may finish after a newer one has taken its place; comparing with the captured
    // pointer keeps it from clearing the newer one.
    connect(reader_, &QDialog::finished, this, [this, shown = reader_] {
        if (reader_ == shown) reader_ = nullptr;
    });
    // open() returns at once, so the reader lives on the heap and deletes itself on closing.
    reader_->open();
}

void PracticeLegalSettings::download(const PracticeLegalDocument& document) {
    if (!parts_.download) return;
    // The callback may come after the section is gone, so it holds its own share of the flag and
    // tests that before using this.
    const auto alive = alive_;
    parts_.download(this, document, [this, alive](Result<void, PracticeLegalError> outcome) {
        if (!*alive || outcome) return;
        error_ = outcome.error().message;
        rebuild();
    });
}

// An empty subtitle leaves out the heading as well, so onboarding gets the preview alone.
void PracticeLegalSettings::addDocumentRow(QVBoxLayout* block, const PracticeLegalDocument& document,
                                           const QString& subtitle) {
    const auto title = sectionText(PracticeLegalDocument::title(document.kind));
    if (!subtitle.isEmpty()) {
        auto* heading = new QLabel(title, content_);
        auto font = heading->font();
        font.setWeight(QFont::DemiBold);
        heading->setFont(font);
        block->addWidget(heading);
        block->addWidget(legalSecondaryLabel(subtitle, content_, true));
    }
    // The document is captured by value because the reference points into locals of rebuild(),
    // which are gone by the time of a press.
    auto* preview = new LegalPaperPreview(
        *parts_.animations, title, document.text, [this, document] { openReader(document, false); }, content_);
    block->addWidget(preview);
}

// Buttons are searched first and must match the whole text; labels only need to contain it. Only
// the current content is searched, so controls hidden and waiting for deletion are not found.
QWidget* PracticeLegalSettings::control(const QString& text) const {
    if (content_ == nullptr) return nullptr;
    for (auto* button : content_->findChildren<QAbstractButton*>())
        if (button->text() == text) return button;
    for (auto* label : content_->findChildren<QLabel*>())
        if (label->text().contains(text)) return label;
    return nullptr;
}

void PracticeLegalSettings::rebuild() {
    if (content_ != nullptr) {
        // Later: a press on one of its buttons may be what asked for the rebuild.
        content_->hide();
        content_->deleteLater();
    }
    // The helpers below use content_ as the parent of what they create, so it must be replaced
    // before any of them runs. Deleting it later then removes the whole set.
    content_ = new QWidget(this);
    layout()->addWidget(content_);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kLegalSectionSpacing);

    const auto profile = model::TherapistProfile::load(*parts_.preferences);
    const auto verified = verifiedReceipt();
    // Prepared even when a receipt is verified. Both branches test it first, so when it fails the
    // unavailable message is shown whatever the receipt says.
    auto pending = PracticeLegalDocument::pendingAgreement(parts_.resources, profile.name, profile.doingBusinessAs);
    const auto downloadButton = [this](const PracticeLegalDocument& document) {
        auto* button =
            new ui_kit::DocumentActionButton(*parts_.animations, QStringLiteral("Download PDF"), false, content_);
        // Captured by value for the same reason as in the previews: the button outlives this call.
        connect(button, &QAbstractButton::clicked, this, [this, document] { download(document); });
        return button;
    };

    if (parts_.onboarding) {
        auto* block = new QVBoxLayout;
        block->setSpacing(kLegalBlockSpacing);
        if (!pending) {
            block->addWidget(legalSecondaryLabel(
                QStringLiteral("The agreement could not be loaded. Please reopen setup to try again."), content_));
        } else {
            addDocumentRow(block, verified ? verified->acceptedDocument() : *pending, QString());
        }
        column->addLayout(block);
    } else {
        auto consent =
            PracticeLegalDocument::clientConsentForm(parts_.resources, profile.name, profile.doingBusinessAs);
        if (!consent) {
            column->addWidget(legalSecondaryLabel(QStringLiteral("The client consent form is unavailable."), content_));
        } else {
            auto* block = new QVBoxLayout;
            block->setSpacing(kLegalBlockSpacing);
            addDocumentRow(block, *consent, QStringLiteral("For your clients"));
            auto* actions = new QHBoxLayout;
            actions->setSpacing(kLegalActionSpacing);
            actions->addStretch(1);
            actions->addWidget(new ui_kit::CopyTextButton(*parts_.animations, sectionText(consent->text),
                                                          QStringLiteral("client consent form"), true, content_));
            actions->addWidget(downloadButton(*consent));
            actions->addStretch(1);
            block->addLayout(actions);
            column->addLayout(block);
        }
        auto* divider = new QFrame(content_);
        divider->setFrameShape(QFrame::HLine);
        column->addWidget(divider);
        if (!pending) {
            column->addWidget(
                legalSecondaryLabel(QStringLiteral("The business associate agreement is unavailable."), content_));
        } else {
            // An accepted agreement is shown as the receipt records it, otherwise as the pending
            // text with the current names. Preview, review and download all use this one copy.
            const auto shown = verified ? verified->acceptedDocument() : *pending;
            auto* block = new QVBoxLayout;
            block->setSpacing(kLegalBlockSpacing);
            addDocumentRow(block, shown, QStringLiteral("Between your practice and Varnel Inc."));
            auto* actions = new QHBoxLayout;
            actions->setSpacing(kLegalActionSpacing);
            actions->addStretch(1);
            if (!verified) {
                auto* review = new ui_kit::DocumentActionButton(*parts_.animations, QStringLiteral("Review and Accept"),
                                                                true, content_);
                // A blank name cannot sign; the reader applies the same rule to its Accept button.
                review->setEnabled(!unicode::trimmingWhitespaceAndNewlines(profile.name).empty());
                connect(review, &QAbstractButton::clicked, this, [this, shown] { openReader(shown, true); });
                actions->addWidget(review);
            }
            actions->addWidget(downloadButton(shown));
            actions->addStretch(1);
            block->addLayout(actions);
            // Only the first ten characters of the acceptance time are shown, which is the
            // calendar date when the time is in ISO 8601 form.
            if (verified) {
                block->addWidget(
                    legalSecondaryLabel(QStringLiteral("\u2714 Accepted by ") + sectionText(verified->signerName) +
                                            QStringLiteral(" \u00B7 ") + sectionText(verified->acceptedAt).left(10),
                                        content_, true),
                    0, Qt::AlignHCenter);
            } else if (receipt_) {
                auto* previous = new QPushButton(QStringLiteral("View previously accepted agreement"), content_);
                previous->setFlat(true);
                // Keeps the receipt as it is now, since a refresh or a new acceptance may replace
                // receipt_ before the press.
                connect(previous, &QPushButton::clicked, this,
                        [this, earlier = *receipt_] { showAcceptedAgreement(earlier); });
                block->addWidget(previous, 0, Qt::AlignHCenter);
            }
            column->addLayout(block);
        }
    }
    // Comes last in both layouts, so an error from normalizing, saving or downloading shows below
    // the documents.
    if (error_) column->addWidget(legalSecondaryLabel(QString::fromStdString(*error_), content_, true));
}

}  // namespace rizi::legal
