/*
 * Creates the sheet's widgets once in build() and then drives them from state: a change to
 * accepting_, downloading_, error_ or acceptedDocument_ is followed by refresh(), which works out
 * texts, visibility and enabling again. An acceptance goes from startAcceptance() into the
 * coroutine runAcceptance(), which awaits the owner's operation and swaps the returned document in
 * for the one first shown. A download reports through a callback instead. Either can finish after
 * the sheet is gone, so the coroutine checks a shared alive flag and the callback a QPointer
 * before touching members.
 */
#include "legal/views/practice_legal_reader.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "base/unicode.hpp"
#include "legal/views/legal_document_paper.hpp"
#include "ui_kit/views/copy_text_button.hpp"
#include "ui_kit/views/document_action_style.hpp"

namespace rizi::legal {
namespace {

constexpr int kReaderSpacing = 18;
constexpr int kReaderPadding = 28;
constexpr int kReaderActionSpacing = 20;
constexpr int kReaderMaxWidth = 860;
constexpr int kReaderMaxHeight = 850;
constexpr int kReaderScreenWidthInset = 120;
constexpr int kReaderScreenHeightInset = 150;
constexpr int kPaperPaddingX = 22;
// The reveal takes its drop out of the bottom padding, so this must not be smaller than
// kRevealDrop. Both are 24, which brings the bottom margin to exactly 0 at the start.
constexpr int kPaperPaddingY = 24;
// The document comes in once, when the sheet first shows: it fades in from below.
constexpr int kRevealDrop = 24;
constexpr double kRevealSeconds = 0.32;

QString readerText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Fits the sheet to the primary screen less the insets, capped at the maximum: 900 x 800 available
// gives 780 x 650, while 1920 x 1040 gives the full 860 x 850. Without a screen the maximum is
// used.
QSize readerSheetSize() {
    const auto* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return {kReaderMaxWidth, kReaderMaxHeight};
    const auto visible = screen->availableGeometry();
    return {std::min(kReaderMaxWidth, visible.width() - kReaderScreenWidthInset),
            std::min(kReaderMaxHeight, visible.height() - kReaderScreenHeightInset)};
}

}  // namespace

PracticeLegalReader::PracticeLegalReader(Executor& main, ui_kit::AnimationClock& animations,
                                         LegalReaderSelection selection, bool simpleAcceptance,
                                         AcceptOperation onAccept, DownloadOperation download, QWidget* parent)
    : QDialog(parent),
      main_(main),
      animations_(animations),
      selection_(std::move(selection)),
      simpleAcceptance_(simpleAcceptance),
      onAccept_(std::move(onAccept)),
      downloadDocument_(std::move(download)) {
    setModal(true);
    resize(readerSheetSize());
    // refresh() dereferences the widgets that build() creates, so this order is fixed.
    build();
    refresh();
}

PracticeLegalReader::~PracticeLegalReader() {
    *alive_ = false;
    // Empty until the first acceptance is started. The flag is cleared before this, so a coroutine
    // that still resumes leaves without using the sheet.
    if (acceptance_) acceptance_->cancel();
}

// The accepted document takes precedence once there is one, so title, paper and download all move
// on from the pending text. The result refers to a member and must not outlive the sheet.
const PracticeLegalDocument& PracticeLegalReader::displayedDocument() const {
    return acceptedDocument_ ? *acceptedDocument_ : selection_.document;
}

// Turns false as soon as acceptedDocument_ is set, which is how refresh() takes the confirmation
// and the Accept button away after a success.
bool PracticeLegalReader::offersAcceptance() const {
    return selection_.profile.has_value() && !acceptedDocument_;
}

void PracticeLegalReader::build() {
    auto* column = new QVBoxLayout(this);
    column->setSpacing(kReaderSpacing);
    column->setContentsMargins(kReaderPadding, kReaderPadding, kReaderPadding, kReaderPadding);

    auto* header = new QHBoxLayout;
    title_ = new QLabel(this);
    QFont titleFont = title_->font();
    titleFont.setPointSizeF(17);
    titleFont.setWeight(QFont::DemiBold);
    title_->setFont(titleFont);
    close_ = new QToolButton(this);
    close_->setText(QStringLiteral("\u2715"));
    close_->setAutoRaise(true);
    close_->setFixedSize(30, 30);
    // Goes through reject() rather than close directly, so the button obeys the same block during
    // an acceptance as Escape.
    connect(close_, &QToolButton::clicked, this, &PracticeLegalReader::reject);
    header->addWidget(title_);
    header->addStretch(1);
    header->addWidget(close_);
    column->addLayout(header);

    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* page = new QWidget;
    paperPadding_ = new QVBoxLayout(page);
    paper_ = new LegalDocumentPaper(displayedDocument().text, page);
    paperPadding_->addWidget(paper_);
    paperOpacity_ = new QGraphicsOpacityEffect(paper_);
    paper_->setGraphicsEffect(paperOpacity_);
    // reveal_ is still 0 here, so the paper starts transparent and, unless motion is reduced, 24
    // pixels low before the sheet is first painted.
    applyReveal();
    scroll_->setWidget(page);
    column->addWidget(scroll_, 1);

    confirmation_ = new QLabel(this);
    confirmation_->setTextFormat(Qt::PlainText);
    simpleNote_ = new QLabel(
        QStringLiteral("By clicking Accept, I confirm I am authorized to bind this practice and agree to this BAA."),
        this);
    agrees_ = new QCheckBox(QStringLiteral("I confirm the contracting party is correct, I am authorized to bind it, "
                                           "and I agree to this BAA."),
                            this);
    // Accept depends on the tick, so each toggle has to recompute its enabled state.
    connect(agrees_, &QCheckBox::toggled, this, [this] { refresh(); });
    errorLine_ = new QLabel(this);
    errorLine_->setTextFormat(Qt::PlainText);
    errorLine_->setWordWrap(true);
    errorLine_->setStyleSheet(QStringLiteral("color: red;"));
    column->addWidget(confirmation_);
    column->addWidget(simpleNote_);
    column->addWidget(agrees_);
    column->addWidget(errorLine_);

    actions_ = new QHBoxLayout;
    actions_->setSpacing(kReaderActionSpacing);
    actions_->addStretch(1);
    download_ = new ui_kit::DocumentActionButton(animations_, QStringLiteral("Download PDF"), false, this);
    connect(download_, &QAbstractButton::clicked, this, &PracticeLegalReader::startDownload);
    // The label is left empty because refresh() picks it from the current state.
    accept_ = new ui_kit::DocumentActionButton(animations_, QString(), true, this);
    connect(accept_, &QAbstractButton::clicked, this, &PracticeLegalReader::startAcceptance);
    accepted_ = new QLabel(QStringLiteral("\u2714 Agreement accepted"), this);
    actions_->addWidget(download_);
    actions_->addWidget(accept_);
    actions_->addWidget(accepted_);
    actions_->addStretch(1);
    column->addSpacing(6);
    column->addLayout(actions_);
}

void PracticeLegalReader::refresh() {
    const auto& shown = displayedDocument();
    title_->setText(readerText(PracticeLegalDocument::title(shown.kind)));
    close_->setAccessibleName(QStringLiteral("Close ") + title_->text());
    close_->setEnabled(!accepting_);

    // The copy control follows the displayed document.
    const bool consent = shown.kind == PracticeLegalDocument::Kind::consent;
    if (consent && copy_ == nullptr) {
        copy_ = new ui_kit::CopyTextButton(animations_, readerText(shown.text), QStringLiteral("client consent form"),
                                           true, this);
        // Index 0 holds the leading stretch, so the copy button lands just before Download PDF.
        actions_->insertWidget(1, copy_);
    } else if (!consent && copy_ != nullptr) {
        delete copy_;
        copy_ = nullptr;
    }

    const bool offers = offersAcceptance();
    if (offers) {
        // offers is true only when the profile is present, which makes this dereference valid.
        const auto& profile = *selection_.profile;
        confirmation_->setText(
            QStringLiteral("Contracting party: ") +
            readerText(PracticeLegalDocument::contractingParty(profile.name, profile.doingBusinessAs)) +
            QStringLiteral("\nAuthorized signer: ") + readerText(profile.name));
    }
    confirmation_->setVisible(offers);
    simpleNote_->setVisible(offers && simpleAcceptance_);
    agrees_->setVisible(offers && !simpleAcceptance_);
    agrees_->setEnabled(!accepting_);

    accept_->setVisible(offers);
    // A running save wins over both idle labels, whichever form of acceptance is in use.
    accept_->setText(accepting_          ? QStringLiteral("Saving\u2026")
                     : simpleAcceptance_ ? QStringLiteral("Accept")
                                         : QStringLiteral("Accept Agreement"));
    // A name of only spaces or newlines trims to nothing and cannot sign. Testing offers first
    // keeps the profile from being read when there is none.
    const bool named = offers && !unicode::trimmingWhitespaceAndNewlines(selection_.profile->name).empty();
    // With simple acceptance the hidden checkbox is ignored; otherwise it must be ticked.
    accept_->setEnabled(offers && (simpleAcceptance_ || agrees_->isChecked()) && !accepting_ && named);
    accepted_->setVisible(acceptedDocument_.has_value());
    download_->setEnabled(!downloading_);

    errorLine_->setVisible(error_.has_value());
    if (error_) errorLine_->setText(QString::fromStdString(*error_));
}

// The distance left to travel, rounded to whole pixels: at progress 0.25 it is 24 * 0.75 = 18, and
// at 1 it is 0.
int PracticeLegalReader::paperDrop() const {
    // Reduced motion keeps the fade and drops the slide.
    return ui_kit::reduceMotion() ? 0 : static_cast<int>(std::lround(kRevealDrop * (1 - reveal_.value())));
}

// What is added to the top margin is taken from the bottom one, so their sum stays 48 and the page
// height does not change during the slide. Halfway, the margins are 36 and 12.
void PracticeLegalReader::applyReveal() {
    paperOpacity_->setOpacity(reveal_.value());
    const int drop = paperDrop();
    paperPadding_->setContentsMargins(kPaperPaddingX, kPaperPaddingY + drop, kPaperPaddingX, kPaperPaddingY - drop);
}

void PracticeLegalReader::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Qt sends a show event each time the sheet reappears; the flag limits the reveal to the
    // first.
    if (revealed_) return;
    revealed_ = true;
    reveal_.animate(1, ui_kit::Animation::easeOut(kRevealSeconds));
    applyReveal();
}

void PracticeLegalReader::reject() {
    if (accepting_) return;
    QDialog::reject();
}

void PracticeLegalReader::startAcceptance() {
    // The enabled state already carries the name and checkbox rules from refresh(); the other two
    // tests guard the state and the dereference in runAcceptance().
    if (!accept_->isEnabled() || accepting_ || !selection_.profile) return;
    accepting_ = true;
    refresh();
    acceptance_ = spawn(main_, runAcceptance());
}

Task<void> PracticeLegalReader::runAcceptance() {
    // This copy lives in the coroutine's frame, so the flag can still be read after the sheet and
    // its own alive_ are destroyed.
    const auto alive = alive_;
    auto result = co_await onAccept_(*selection_.profile, requestID_);
    if (!*alive) co_return;
    if (result) {
        acceptedDocument_ = std::move(result).value();
        error_.reset();
        paper_->setText(acceptedDocument_->text);
        scroll_->verticalScrollBar()->setValue(0);
        accepting_ = false;
        refresh();
        // Simple acceptance closes the sheet at once. Otherwise it stays open, scrolled to the top
        // of the accepted text, with the accepted mark in place of the button.
        if (simpleAcceptance_) accept();
        co_return;
    }
    // acceptedDocument_ stays empty on failure, so the acceptance is still offered and can be
    // tried again.
    error_ = result.error().message;
    accepting_ = false;
    refresh();
}

void PracticeLegalReader::startDownload() {
    if (downloading_ || !downloadDocument_) return;
    downloading_ = true;
    refresh();
    // Becomes null when the sheet is destroyed, which can happen before the outcome arrives.
    QPointer<PracticeLegalReader> self(this);
    downloadDocument_(this, displayedDocument(), [self](Result<void, PracticeLegalError> outcome) {
        if (self.isNull()) return;
        self->downloading_ = false;
        if (!outcome) self->error_ = outcome.error().message;
        self->refresh();
    });
}

}  // namespace rizi::legal
