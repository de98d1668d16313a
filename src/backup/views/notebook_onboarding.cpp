/*
 * Leads through three steps, the practice's details, the agreement and the recovery words, and
 * hands the new words to the coordinator at the end. The handlers change step_, verifying_ and the
 * other fields and then call refresh(), directly or through setError(), which sets pages, buttons
 * and messages from them. Words and envelope are made once per sheet, in the constructor. A PDF
 * has to be saved before an answer can match, and a match with the box ticked opens finishSetup().
 * Callbacks that may come late hold a weak pointer to alive_ and stop when the sheet has gone.
 */
#include "backup/views/notebook_onboarding.hpp"

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <random>

#include "base/contracts.hpp"
#include "base/unicode.hpp"
#include "settings/views/therapist_profile_settings.hpp"
#include "vault/views/recovery_words_pdf.hpp"

namespace rizi::backup {
namespace {

constexpr int kSheetWidth = 600;
constexpr int kPadding = 30;
constexpr int kSpacing = 20;
constexpr int kExcerptMaxWidth = 500;
constexpr double kExcerptCorner = 8;
constexpr int kWordLabelWidth = 75;
// Picture pixels per point of the layout; sizeHint() divides by it, which leaves the extra pixels
// for dense screens.
constexpr double kExcerptScale = 2;

// Spaces around the word and capital letters do not count: " River " is compared as "river".
std::string trimmedLower(const QString& text) {
    return text.trimmed().toLower().toStdString();
}

QLabel* wrapped(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

void scaleFont(QWidget* widget, double factor, QFont::Weight weight = QFont::Normal) {
    auto font = widget->font();
    font.setPointSizeF(font.pointSizeF() * factor);
    font.setWeight(weight);
    widget->setFont(font);
}

// Counts from 0, as words_ does; the texts shown add 1, so 0 is word 1 and 23 is word 24.
int randomPosition() {
    std::random_device source;
    return std::uniform_int_distribution<int>(0, 23)(source);
}

}  // namespace

NotebookRecoveryPDFExcerpt::NotebookRecoveryPDFExcerpt(int position, Date created, QWidget* parent)
    : QWidget(parent), picture_(vault::renderRecoveryExcerpt(position, created, kExcerptScale)) {
    setAccessibleName(QStringLiteral("PDF word list. Number %1 is highlighted. Words are hidden; read the answer "
                                     "from your saved PDF.")
                          .arg(position + 1));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize NotebookRecoveryPDFExcerpt::sizeHint() const {
    // Without a picture the widget takes no room, and the division below never meets a width of 0.
    if (picture_.isNull()) return {0, 0};
    // A picture of 1200 by 300 pixels is 600 points wide, is capped at 500, and gets the height
    // 500 * 300 / 1200 = 125.
    const int width = std::min(kExcerptMaxWidth, static_cast<int>(picture_.width() / kExcerptScale));
    return {width, width * picture_.height() / picture_.width()};
}

void NotebookRecoveryPDFExcerpt::paintEvent(QPaintEvent*) {
    if (picture_.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    auto area = QRectF(QPointF(0, 0), QSizeF(picture_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio));
    // Half a pixel inwards, so the one-pixel outline lies wholly inside the widget.
    area = area.adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(area, kExcerptCorner, kExcerptCorner);
    painter.setClipPath(shape);
    painter.drawImage(area, picture_);
    // The clip follows the outline's middle, so left on it would cut away the outer half of the
    // stroke.
    painter.setClipping(false);
    QColor stroke = Qt::gray;
    stroke.setAlphaF(0.3);
    painter.setPen(QPen(stroke, 1));
    painter.drawPath(shape);
}

NotebookOnboarding::NotebookOnboarding(Parts parts, QWidget* parent) : QWidget(parent), parts_(std::move(parts)) {
    // These parts are used without a further test. The animation clock and the word's position are
    // not asked for here, as the sheet does without them.
    RIZI_EXPECTS(parts_.backup && parts_.workspace && parts_.preferences && parts_.main && parts_.makeAgreement &&
                 parts_.chooseSavePath && parts_.now);
    // Chosen before build(), which writes the number into the labels, and kept for the life of the
    // sheet, so saving another copy asks for the same word.
    position_ = parts_.position.value_or(randomPosition());
    setObjectName(QStringLiteral("notebookOnboarding"));
    setAccessibleName(QStringLiteral("Protect your notebook"));
    setFixedWidth(kSheetWidth);

    // The opening: where to start, then the new words.
    const auto profile = model::TherapistProfile::load(*parts_.preferences);
    // A name of nothing but white space counts as missing and starts at the practice step. With a
    // name, the agreement step is passed over once its receipt exists.
    if (unicode::trimmingWhitespaceAndNewlines(profile.name).empty()) {
        step_ = 0;
    } else {
        step_ = parts_.backup->hasAgreementReceipt() ? 2 : 1;
    }
    // On failure words_ stays empty and envelope_ unset: the error shows, Save stays disabled and
    // finishSetup() returns at once.
    if (auto made = parts_.backup->makeRecoveryWords()) {
        envelope_ = std::move(made->envelope);
        words_ = std::move(made->words);
    } else {
        error_ = made.error().description();
    }
    build();
    // Follows build(), which makes the fields. Filling in the name can already run refresh(), and
    // that needs the whole sheet in place.
    profile_->setProfile(profile);
    backupChanged_ = parts_.backup->changed.connect([this] { refresh(); });
    preferencesChanged_ = parts_.preferences->observeChanges([this] { refresh(); });
    refresh();
}

NotebookOnboarding::~NotebookOnboarding() {
    *alive_ = false;
    // The task holds a reference to this sheet, so it is cancelled before anything here is taken
    // down.
    finishing_.cancel();
    // The words exist only here until the setup completed.
    for (auto& word : words_) std::fill(word.begin(), word.end(), '\0');
    words_.clear();
    if (answer_ != nullptr) answer_->clear();
}

// Builds the pages and the footer once. Which of them show is left to refresh(), so no visibility
// is set here.
void NotebookOnboarding::build() {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    stack->setSpacing(kSpacing);

    auto* header = new QHBoxLayout();
    auto* titles = new QVBoxLayout();
    titles->setSpacing(6);
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("onboardingTitle"));
    scaleFont(title_, 1.6, QFont::Bold);
    critical_ = new QLabel(QStringLiteral("\u26A0\uFE0F CRITICALLY IMPORTANT"), this);
    critical_->setStyleSheet(QStringLiteral("color: #ff9500;"));
    titles->addWidget(title_);
    titles->addWidget(critical_);
    header->addLayout(titles);
    header->addStretch(1);
    stepNumber_ = new QLabel(this);
    stepNumber_->setObjectName(QStringLiteral("onboardingStepNumber"));
    stepNumber_->setForegroundRole(QPalette::PlaceholderText);
    header->addWidget(stepNumber_, 0, Qt::AlignTop);
    stack->addLayout(header);

    content_ = new QStackedWidget(this);
    profile_ = new settings::TherapistProfileFields(content_);
    content_->addWidget(profile_);
    connect(profile_->nameField(), &QLineEdit::textChanged, this, [this] { refresh(); });

    // Stays empty here; refresh() puts the agreement in when the step is first reached, so a sheet
    // that skips the step never makes one.
    agreementPage_ = new QWidget(content_);
    auto* agreementColumn = new QVBoxLayout(agreementPage_);
    agreementColumn->setContentsMargins(0, 0, 0, 0);
    content_->addWidget(agreementPage_);

    warningPage_ = new QWidget(content_);
    auto* warning = new QVBoxLayout(warningPage_);
    warning->setContentsMargins(0, 0, 0, 0);
    auto* paragraph = new QLabel(warningPage_);
    paragraph->setWordWrap(true);
    paragraph->setTextFormat(Qt::RichText);
    paragraph->setText(QStringLiteral(
        "If you lose access to this computer or get a new computer, this PDF is necessary to recover your private "
        "notebook. Without it, all client data and history will be lost <b>PERMANENTLY</b>. Save this PDF in a "
        "secure personal cloud for later reference."));
    // The tags are taken out so that a screen reader gets the bare sentence.
    paragraph->setAccessibleName(paragraph->text().remove(QStringLiteral("<b>")).remove(QStringLiteral("</b>")));
    warning->addWidget(paragraph);
    warning->addStretch(1);
    content_->addWidget(warningPage_);

    verifyPage_ = new QWidget(content_);
    auto* verify = new QVBoxLayout(verifyPage_);
    verify->setContentsMargins(0, 0, 0, 0);
    verify->setSpacing(10);
    auto* open = new QLabel(QStringLiteral("Open your saved PDF"), verifyPage_);
    scaleFont(open, 1.1, QFont::DemiBold);
    verify->addWidget(open);
    auto* find =
        wrapped(QStringLiteral("Find word %1 in your PDF and enter it below.").arg(position_ + 1), verifyPage_);
    find->setForegroundRole(QPalette::PlaceholderText);
    verify->addWidget(find);
    verify->addWidget(new NotebookRecoveryPDFExcerpt(position_, parts_.now(), verifyPage_), 0, Qt::AlignLeft);
    auto* answerRow = new QHBoxLayout();
    auto* wordLabel = new QLabel(QStringLiteral("Word %1").arg(position_ + 1), verifyPage_);
    wordLabel->setFixedWidth(kWordLabelWidth);
    answerRow->addWidget(wordLabel);
    answer_ = new QLineEdit(verifyPage_);
    answer_->setObjectName(QStringLiteral("onboardingAnswer"));
    // The word is masked on screen, and the hints below ask input methods neither to predict nor
    // to capitalise it and to treat it as sensitive.
    answer_->setEchoMode(QLineEdit::Password);
    answer_->setPlaceholderText(QStringLiteral("Enter word %1").arg(position_ + 1));
    answer_->setAccessibleName(QStringLiteral("Word %1").arg(position_ + 1));
    answer_->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhSensitiveData);
    wordLabel->setBuddy(answer_);
    answerRow->addWidget(answer_, 1);
    verify->addLayout(answerRow);
    mismatch_ =
        wrapped(QStringLiteral("That word doesn\u2019t match. Check number %1 in your saved PDF.").arg(position_ + 1),
                verifyPage_);
    mismatch_->setForegroundRole(QPalette::PlaceholderText);
    verify->addWidget(mismatch_);
    acknowledged_ = new QCheckBox(QStringLiteral("I can access this PDF if I lose this computer."), verifyPage_);
    verify->addWidget(acknowledged_);
    content_->addWidget(verifyPage_);
    // From here on a change of the answer or the box runs refresh(), which also touches the error
    // line and the footer made further down, so the rest of build() must not change either of
    // them.
    connect(answer_, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(acknowledged_, &QCheckBox::toggled, this, [this] { refresh(); });
    stack->addWidget(content_);

    errorLine_ = wrapped(QString(), this);
    errorLine_->setObjectName(QStringLiteral("onboardingError"));
    errorLine_->setStyleSheet(QStringLiteral("color: #d70015;"));
    stack->addWidget(errorLine_);

    auto* footer = new QHBoxLayout();
    accepted_ = new QLabel(QStringLiteral("\u2714 Accepted"), this);
    accepted_->setForegroundRole(QPalette::PlaceholderText);
    footer->addWidget(accepted_);
    later_ = new QPushButton(QStringLiteral("Later"), this);
    later_->setFlat(true);
    footer->addWidget(later_);
    footer->addStretch(1);
    continue_ = new QPushButton(QStringLiteral("Continue"), this);
    save_ = new QPushButton(QStringLiteral("Save recovery PDF"), this);
    saveAnother_ = new QPushButton(QStringLiteral("Save another copy"), this);
    finish_ = new QPushButton(QStringLiteral("Finish setup"), this);
    for (auto* button : {continue_, save_, saveAnother_, finish_}) footer->addWidget(button);
    stack->addLayout(footer);

    // Only tells the coordinator; the sheet is taken down by whoever presented it.
    connect(later_, &QPushButton::clicked, this, [this] { parts_.backup->setShowsSetup(false); });
    connect(continue_, &QPushButton::clicked, this, [this] { continueFromStep(); });
    connect(save_, &QPushButton::clicked, this, [this] { chooseAndSave(); });
    connect(saveAnother_, &QPushButton::clicked, this, [this] { chooseAndSave(); });
    connect(finish_, &QPushButton::clicked, this, [this] { finishSetup(); });
}

// Names the control that takes the focus when the sheet is presented or a step is entered. It
// follows step_ and verifying_, so callers ask again after changing them.
QWidget* NotebookOnboarding::firstControl() const {
    switch (step_) {
        case 0:
            return profile_->nameField();
        case 1:
            return continue_;
        default:
            // The cast gives both branches one type; a line edit and a button pointer have no
            // common one of their own.
            return verifying_ ? static_cast<QWidget*>(answer_) : save_;
    }
}

bool NotebookOnboarding::answerMatches() const {
    // No answer counts before a PDF was saved. The size test also guards the index below, and
    // makes the answer fail once the words have been cleared. position_ has to lie between 0 and
    // 23.
    if (!saved_ || words_.size() != 24) return false;
    // With position_ 4 the label asks for word 5, and the answer is compared with words_[4].
    return trimmedLower(answer_->text()) == words_[static_cast<std::size_t>(position_)];
}

void NotebookOnboarding::refresh() {
    const bool receipt = parts_.backup->hasAgreementReceipt();
    // The sheet's own finishing and work the coordinator does for other reasons block the same
    // buttons.
    const bool busy = working_ || parts_.backup->busy();
    static const QString kTitles[] = {QStringLiteral("Your practice"), QStringLiteral("Your agreement"),
                                      QStringLiteral("Protect your notebook")};
    title_->setText(kTitles[step_]);
    critical_->setVisible(step_ == 2 && !verifying_);
    stepNumber_->setText(QStringLiteral("%1 of 3").arg(step_ + 1));

    if (step_ == 1 && agreement_ == nullptr) {
        // Made once and kept. The callback moves on only if the sheet still exists, is still at
        // this step and the coordinator really has the receipt, so a late or repeated call changes
        // nothing.
        agreement_ = parts_.makeAgreement(agreementPage_, [this, alive = std::weak_ptr<bool>(alive_)] {
            if (alive.expired() || step_ != 1 || !parts_.backup->hasAgreementReceipt()) return;
            step_ = 2;
            setError(std::nullopt);
        });
        agreementPage_->layout()->addWidget(agreement_);
    }
    QWidget* page = step_ == 0 ? profile_ : step_ == 1 ? agreementPage_ : verifying_ ? verifyPage_ : warningPage_;
    content_->setCurrentWidget(page);

    const bool matches = answerMatches();
    // Nothing shows for an empty field, but a half-typed word already counts as a mismatch.
    mismatch_->setVisible(step_ == 2 && verifying_ && !answer_->text().trimmed().isEmpty() && !matches);

    errorLine_->setVisible(error_.has_value());
    errorLine_->setText(QString::fromStdString(error_.value_or("")));

    accepted_->setVisible(step_ == 1 && receipt);
    // A notebook made in this run offers no way to put the setup off.
    later_->setVisible(!parts_.workspace->createdThisSession());
    later_->setEnabled(!busy);
    continue_->setVisible(step_ < 2);
    continue_->setEnabled(step_ == 0 ? !unicode::trimmingWhitespaceAndNewlines(profile_->profile().name).empty()
                                     : receipt);
    save_->setVisible(step_ == 2 && !verifying_);
    // Only a full set may go into a PDF; after a failed creation or a completed setup the list is
    // empty.
    save_->setEnabled(words_.size() == 24);
    saveAnother_->setVisible(step_ == 2 && verifying_);
    saveAnother_->setEnabled(!busy);
    finish_->setVisible(step_ == 2 && verifying_);
    finish_->setEnabled(matches && acknowledged_->isChecked() && !busy);
    // The three are visible in separate states, so at most one becomes the default that Enter
    // presses. Saving another copy is left out, so Enter never does that in place of finishing.
    for (auto* button : {continue_, save_, finish_}) button->setDefault(button->isVisible() && button->isEnabled());
}

// Also the usual end of a change of step: passing no error clears the old message and redraws the
// sheet.
void NotebookOnboarding::setError(std::optional<std::string> error) {
    error_ = std::move(error);
    refresh();
}

void NotebookOnboarding::continueFromStep() {
    if (step_ == 0) {
        // The profile is stored before the step changes, so a failed write leaves the user on the
        // page with the error and the entered text.
        if (auto stored = model::TherapistProfile::store(*parts_.preferences, profile_->profile()); !stored) {
            setError(stored.error());
            return;
        }
        step_ = parts_.backup->hasAgreementReceipt() ? 2 : 1;
    } else if (step_ == 1 && parts_.backup->hasAgreementReceipt()) {
        step_ = 2;
    } else {
        return;
    }
    setError(std::nullopt);
    // The focus is set after setError(), because only its refresh() brings the new page to the
    // front, and a control on a page behind cannot be visible.
    if (auto* control = firstControl(); control != nullptr && control->isVisible()) control->setFocus();
}

void NotebookOnboarding::chooseAndSave() {
    parts_.chooseSavePath(this, [this, alive = std::weak_ptr<bool>(alive_)](std::optional<QString> path) {
        // The choice may arrive after the sheet has gone. No path, or an empty one, means nothing
        // was chosen and leaves the state as it is.
        if (alive.expired() || !path || path->isEmpty()) return;
        saveTo(*path);
    });
}

void NotebookOnboarding::saveTo(const QString& path) {
    // Remembered so that only the first save moves the focus to the answer; saving another copy
    // leaves it where it was.
    const bool wasVerifying = verifying_;
    if (auto written = vault::saveRecoveryPDF(path, words_, parts_.workspace->accountLine(), parts_.now()); !written) {
        // A failed write changes neither saved_ nor verifying_, so a copy saved earlier still
        // counts and a first attempt stays on the warning page.
        setError(std::move(written).error());
        return;
    }
    saved_ = true;
    verifying_ = true;
    setError(std::nullopt);
    if (!wasVerifying) answer_->setFocus();
}

void NotebookOnboarding::finishSetup() {
    // Needs the envelope made with the words, and lets only one finishing run at a time; working_
    // is set before the task starts.
    if (!envelope_ || working_) return;
    working_ = true;
    refresh();
    // The lambda captures nothing and takes its values as parameters, because a coroutine keeps
    // its parameters in its own frame, while captures would go with the lambda object. The task
    // works on copies of envelope and words, so the sheet still has its own for another try.
    finishing_ = spawn(*parts_.main,
                       [](NotebookOnboarding& sheet, std::weak_ptr<bool> alive,
                          vault::NotebookRecoveryEnvelope envelope, std::vector<std::string> words) -> Task<void> {
                           auto completed =
                               co_await sheet.parts_.backup->completeSetup(std::move(envelope), std::move(words));
                           // The sheet may have gone during the wait, so this test comes before
                           // the first use of it afterwards.
                           if (alive.expired()) co_return;
                           // Cleared on both outcomes. After a failure the words and the answer
                           // are untouched, and the user can finish again without saving a new
                           // PDF.
                           sheet.working_ = false;
                           if (!completed) {
                               sheet.setError(completed.error().description());
                               co_return;
                           }
                           for (auto& word : sheet.words_) std::fill(word.begin(), word.end(), '\0');
                           sheet.words_.clear();
                           sheet.answer_->clear();
                           sheet.refresh();
                           // Comes last, when the words are cleared and the sheet is redrawn,
                           // since a receiver may take the sheet down.
                           Q_EMIT sheet.finished();
                       }(*this, alive_, *envelope_, words_));
}

}  // namespace rizi::backup
