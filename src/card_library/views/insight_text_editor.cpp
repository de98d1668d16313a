#include "card_library/views/insight_text_editor.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "ui_kit/views/system_font.hpp"
#include "ui_kit/views/warm_appearance.hpp"

namespace rizi::card_library {
namespace {

QToolButton* insightEditorToggle(const QString& text, const QString& name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setAccessibleName(name);
    button->setToolTip(name);
    button->setCheckable(true);
    button->setFocusPolicy(Qt::NoFocus);  // the text keeps the focus and its selection
    return button;
}

const QString& insightEditorBullet() {
    static const QString bullet =
        QString::fromUtf16(kInsightBulletPrefix.data(), static_cast<qsizetype>(kInsightBulletPrefix.size()));
    return bullet;
}

constexpr double kInsightTextSize = 15;
constexpr double kInsightBulletSize = 18;
constexpr double kInsightLineSpacing = 4;
constexpr double kInsightBulletSpacing = 8;

// Read, a line keeps 4 points under it (none under the last) and a bullet line 8; while edited,
// only a bullet line keeps room under it, as the card's paragraphs are spaced in the editor.
enum class InsightSpacing { reading, editing };

QTextBlockFormat insightBlockFormat(const QTextBlock& block, InsightSpacing spacing = InsightSpacing::reading) {
    QTextBlockFormat format = block.blockFormat();
    format.setLineHeight(kInsightLineSpacing, QTextBlockFormat::LineDistanceHeight);
    const bool bullet = block.text().startsWith(insightEditorBullet());
    if (spacing == InsightSpacing::editing) {
        format.setBottomMargin(bullet ? kInsightBulletSpacing : 0);
        return format;
    }
    const bool last = !block.next().isValid();
    format.setBottomMargin(last ? 0 : bullet ? kInsightBulletSpacing : kInsightLineSpacing);
    return format;
}

// The editor's paragraph spacing over the document, made part of the edit that called for it
// (`joinPrevious`) or of an edit of its own, so undo takes text and spacing back together.
void applyInsightEditingSpacing(QTextDocument& document, bool joinPrevious) {
    QTextCursor cursor(&document);
    bool editing = false;
    for (auto block = document.begin(); block != document.end(); block = block.next()) {
        const auto wanted = insightBlockFormat(block, InsightSpacing::editing);
        if (block.blockFormat().lineHeight() == wanted.lineHeight() &&
            block.blockFormat().lineHeightType() == wanted.lineHeightType() &&
            block.blockFormat().bottomMargin() == wanted.bottomMargin())
            continue;
        if (!editing) {
            if (joinPrevious)
                cursor.joinPreviousEditBlock();
            else
                cursor.beginEditBlock();
            editing = true;
        }
        cursor.setPosition(block.position());
        cursor.setBlockFormat(wanted);
    }
    if (editing) cursor.endEditBlock();
}

// The size every character of `block` should have: the bullet mark larger, the rest the card's.
double insightCharSize(const QTextBlock& block, int position) {
    return position == block.position() && block.text().startsWith(insightEditorBullet()) ? kInsightBulletSize
                                                                                          : kInsightTextSize;
}

// A character format that sets only the size, in the layout's units as the interface font.
QTextCharFormat insightSizeFormat(double size) {
    QFont font;
    font.setPixelSize(static_cast<int>(size));
    QTextCharFormat format;
    format.setFont(font, QTextCharFormat::FontPropertiesSpecifiedOnly);
    return format;
}

bool insightTypographyHolds(const QTextDocument& document) {
    for (auto block = document.begin(); block != document.end(); block = block.next()) {
        const auto wanted = insightBlockFormat(block);
        if (block.blockFormat().lineHeight() != wanted.lineHeight() ||
            block.blockFormat().bottomMargin() != wanted.bottomMargin())
            return false;
        for (auto fragments = block.begin(); !fragments.atEnd(); ++fragments) {
            const auto fragment = fragments.fragment();
            if (!fragment.isValid()) continue;
            for (int at = fragment.position(); at < fragment.position() + fragment.length(); ++at) {
                if (fragment.charFormat().property(QTextFormat::FontPixelSize).toInt() !=
                    static_cast<int>(insightCharSize(block, at)))
                    return false;
                // Past the block's first character every size is the same: one check is enough.
                if (at > block.position()) break;
            }
        }
    }
    return true;
}

// The larger bullet mark while editing, drawn over the text rather than stored in it, so it
// follows every change without adding to the undo history or cutting the runs.
class InsightBulletMarks final : public QSyntaxHighlighter {
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

protected:
    void highlightBlock(const QString& text) override {
        if (!text.startsWith(insightEditorBullet())) return;
        setFormat(0, 1, insightSizeFormat(kInsightBulletSize));
    }
};

// The runs with touching neighbours of the same style joined: the larger bullet mark splits a
// bold line into two runs, which show the same as one.
std::vector<model::InsightRichText::Run> joinedRuns(const model::InsightRichText& richText) {
    std::vector<model::InsightRichText::Run> joined;
    for (const auto& run : richText.runs) {
        if (!joined.empty()) {
            auto& last = joined.back();
            if (last.location + last.length == run.location && last.bold == run.bold &&
                last.underline == run.underline) {
                last.length += run.length;
                continue;
            }
        }
        joined.push_back(run);
    }
    return joined;
}

// Whether the two texts show the same, however their runs are cut.
bool showsSame(const model::InsightRichText& a, const model::InsightRichText& b) {
    return a.text == b.text && joinedRuns(a) == joinedRuns(b);
}

}  // namespace

void applyInsightTypography(QTextDocument& document) {
    if (insightTypographyHolds(document)) return;
    QTextCursor cursor(&document);
    for (auto block = document.begin(); block != document.end(); block = block.next()) {
        cursor.setPosition(block.position());
        cursor.setBlockFormat(insightBlockFormat(block));
        const int start = block.position();
        const int end = start + block.length() - 1;  // the block's mark is no character
        int from = start;
        if (block.text().startsWith(insightEditorBullet())) {
            cursor.setPosition(start);
            cursor.setPosition(start + 1, QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(insightSizeFormat(kInsightBulletSize));
            from = start + 1;
        }
        if (from < end) {
            cursor.setPosition(from);
            cursor.setPosition(end, QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(insightSizeFormat(kInsightTextSize));
        }
    }
}

model::InsightRichText insightRichTextFromDocument(const QTextDocument& document) {
    model::InsightRichText result;
    result.text = document.toPlainText().toStdString();
    for (auto block = document.begin(); block != document.end(); block = block.next()) {
        for (auto fragments = block.begin(); !fragments.atEnd(); ++fragments) {
            const auto fragment = fragments.fragment();
            if (!fragment.isValid()) continue;
            const auto format = fragment.charFormat();
            const bool bold = format.fontWeight() >= QFont::Bold;
            const bool underline = format.fontUnderline();
            if (!bold && !underline) continue;
            result.runs.push_back({fragment.position(), fragment.length(), bold, underline});
        }
    }
    return result;
}

void replaceInsightRichText(QTextDocument& document, const model::InsightRichText& richText) {
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.insertText(QString::fromStdString(richText.text), QTextCharFormat());
    const int end = document.characterCount() - 1;  // the last block's mark is no character
    for (const auto& run : richText.runs) {
        // Stored runs come from outside: anything beyond the text is cut off, not trusted.
        if (run.location < 0 || run.length <= 0 || run.location >= end) continue;
        QTextCursor at(&document);
        at.setPosition(static_cast<int>(run.location));
        at.setPosition(static_cast<int>(std::min<std::int64_t>(run.location + run.length, end)),
                       QTextCursor::KeepAnchor);
        QTextCharFormat format;
        if (run.bold) format.setFontWeight(QFont::Bold);
        if (run.underline) format.setFontUnderline(true);
        at.mergeCharFormat(format);
    }
    cursor.endEditBlock();
}

void loadInsightRichText(QTextDocument& document, const model::InsightRichText& richText) {
    replaceInsightRichText(document, richText);
    // A card just opened has nothing to undo: undo never empties it.
    document.clearUndoRedoStacks();
}

InsightTextView::InsightTextView(QWidget* parent) : QTextEdit(parent) {
    setAcceptRichText(false);
    setAccessibleName(QStringLiteral("Card text"));
}

void InsightTextView::toggleUnderline() {
    toggleStyle(false);
}

void InsightTextView::toggleStyle(bool bold) {
    const auto has = [bold](const QTextCharFormat& format) {
        return bold ? format.fontWeight() >= QFont::Bold : format.fontUnderline();
    };
    auto cursor = textCursor();
    QTextCharFormat change;
    if (!cursor.hasSelection()) {
        // A bare caret: only what is typed next changes.
        const bool on = !has(cursor.charFormat());
        auto typing = cursor.charFormat();
        if (bold)
            typing.setFontWeight(on ? QFont::Bold : QFont::Normal);
        else
            typing.setFontUnderline(on);
        cursor.setCharFormat(typing);
        setTextCursor(cursor);
        return;
    }
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    bool allOn = true;
    for (auto block = document()->findBlock(start); block.isValid() && block.position() < end && allOn;
         block = block.next()) {
        for (auto fragments = block.begin(); !fragments.atEnd(); ++fragments) {
            const auto fragment = fragments.fragment();
            if (!fragment.isValid() || fragment.position() + fragment.length() <= start || fragment.position() >= end)
                continue;
            if (!has(fragment.charFormat())) {
                allOn = false;
                break;
            }
        }
    }
    if (bold)
        change.setFontWeight(allOn ? QFont::Normal : QFont::Bold);
    else
        change.setFontUnderline(!allOn);
    cursor.mergeCharFormat(change);
}

void InsightTextView::keyPressEvent(QKeyEvent* event) {
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_U && modifiers == Qt::ControlModifier) {
        toggleUnderline();
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
        insertNewline();
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void InsightTextView::insertNewline() {
    const auto& bullet = insightEditorBullet();
    auto cursor = textCursor();
    const auto block = document()->findBlock(cursor.selectionStart());
    const QString line = block.text();
    if (line.startsWith(bullet)) {
        if (line.mid(bullet.size()).trimmed().isEmpty()) {
            // Return on an empty bullet ends the list: the mark goes, no line is made.
            QTextCursor at(block);
            at.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor, static_cast<int>(bullet.size()));
            at.removeSelectedText();
            setTextCursor(at);
        } else {
            cursor.beginEditBlock();
            cursor.insertBlock();
            cursor.insertText(bullet);
            cursor.endEditBlock();
            setTextCursor(cursor);
        }
    } else {
        cursor.insertBlock();
        setTextCursor(cursor);
    }
    ensureCursorVisible();
}

bool InsightTextView::canInsertFromMimeData(const QMimeData* source) const {
    return source != nullptr && source->hasText();
}

void InsightTextView::insertFromMimeData(const QMimeData* source) {
    // Only the characters: formatting from elsewhere never reaches a card.
    if (source == nullptr || !source->hasText()) return;
    QString text = source->text();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    textCursor().insertText(text);
    ensureCursorVisible();
}

InsightTextEditor::InsightTextEditor(std::shared_ptr<InsightEditorState> editor, std::function<void()> edited,
                                     std::function<void()> done, QWidget* parent)
    : QWidget(parent), editor_(std::move(editor)), edited_(std::move(edited)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* tools = new QHBoxLayout();
    bold_ = insightEditorToggle(QStringLiteral("B"), QStringLiteral("Bold"), this);
    underline_ = insightEditorToggle(QStringLiteral("U"), QStringLiteral("Underline (Ctrl+U)"), this);
    bullets_ = insightEditorToggle(insightEditorBullet().trimmed(), QStringLiteral("Bullet points"), this);
    tools->addWidget(bold_);
    tools->addWidget(underline_);
    tools->addWidget(bullets_);
    tools->addStretch(1);
    auto* doneButton = new QPushButton(QStringLiteral("Done"), this);
    done_ = doneButton;
    tools->addWidget(doneButton);
    layout->addLayout(tools);
    text_ = new InsightTextView(this);
    text_->document()->setDefaultFont(ui_kit::systemFont(kInsightTextSize));
    new InsightBulletMarks(text_->document());
    text_->setFrameShape(QFrame::NoFrame);
    text_->viewport()->setAutoFillBackground(false);
    layout->addWidget(text_, 1);
    saveError_ = new QLabel(this);
    saveError_->setWordWrap(true);
    saveError_->setStyleSheet(QStringLiteral("color: #c0392b;"));
    layout->addWidget(saveError_);

    loading_ = true;
    replaceInsightRichText(*text_->document(), editor_->value);
    applyInsightEditingSpacing(*text_->document(), true);
    text_->document()->clearUndoRedoStacks();  // a card just opened has nothing to undo
    text_->moveCursor(QTextCursor::End);
    loading_ = false;
    // Every change the clinician makes (typing, Return, a toggle, a paste) leaves an undo step;
    // the spacing follows within that step. Undo and redo add none, so they never come here.
    connect(text_->document(), &QTextDocument::undoCommandAdded, this, [this] {
        if (!loading_) applyInsightEditingSpacing(*text_->document(), true);
    });

    connect(text_, &QTextEdit::textChanged, this, [this] { textChanged(); });
    connect(text_, &QTextEdit::cursorPositionChanged, this, [this] { selectionMoved(); });
    connect(bold_, &QToolButton::clicked, this, [this] {
        text_->toggleStyle(true);
        text_->setFocus();
        selectionMoved();
    });
    connect(underline_, &QToolButton::clicked, this, [this] {
        text_->toggleUnderline();
        text_->setFocus();
        selectionMoved();
    });
    connect(bullets_, &QToolButton::clicked, this, [this] { toggleBullets(); });
    connect(done_, &QAbstractButton::clicked, this, [done = std::move(done)] {
        if (done) done();
    });
    stateWatch_ = editor_->changed.connect([this] { refresh(); });
    refresh();
    // The text takes the keyboard once the editor is in its window, so typing goes into it.
    QMetaObject::invokeMethod(
        text_, [text = text_] { text->setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
}

void InsightTextEditor::setColorScheme(ui_kit::ColorScheme scheme) {
    QPalette colours = text_->palette();
    colours.setColor(QPalette::Text, ui_kit::toQColor(ui_kit::primaryForeground(scheme)));
    text_->setPalette(colours);
}

void InsightTextEditor::refresh() {
    if (!showsSame(insightRichTextFromDocument(*text_->document()), editor_->value)) {
        // Changed from outside (a generation merged in): one undo step, and the selection kept
        // where the new text still has room for it. The steps before it are dropped: they were
        // made on a text that is no longer there, and undo must never replay them onto this one.
        auto cursor = text_->textCursor();
        const int location = cursor.selectionStart();
        const int length = cursor.selectionEnd() - location;
        loading_ = true;
        text_->document()->clearUndoRedoStacks();
        replaceInsightRichText(*text_->document(), editor_->value);
        applyInsightEditingSpacing(*text_->document(), true);
        loading_ = false;
        const int size = text_->document()->characterCount() - 1;
        const int start = std::min(location, size);
        cursor.setPosition(start);
        cursor.setPosition(start + std::min(std::max(size - location, 0), length), QTextCursor::KeepAnchor);
        text_->setTextCursor(cursor);
    }
    saveError_->setText(QString::fromStdString(editor_->saveError.value_or(std::string())));
    saveError_->setVisible(editor_->saveError.has_value());
    // While a save runs the text and its toggles wait.
    text_->setReadOnly(editor_->isSaving);
    for (auto* button : {static_cast<QAbstractButton*>(bold_), static_cast<QAbstractButton*>(underline_),
                         static_cast<QAbstractButton*>(bullets_), done_})
        button->setEnabled(!editor_->isSaving);
    selectionMoved();
}

void InsightTextEditor::textChanged() {
    if (loading_) return;
    auto now = insightRichTextFromDocument(*text_->document());
    if (showsSame(now, editor_->value)) return;
    editor_->value = std::move(now);
    selectionMoved();
    if (edited_) edited_();
}

void InsightTextEditor::selectionMoved() {
    const auto format = text_->currentCharFormat();
    editor_->bold = format.fontWeight() >= QFont::Bold;
    editor_->underline = format.fontUnderline();
    editor_->bullets = text_->textCursor().block().text().startsWith(insightEditorBullet());
    bold_->setChecked(editor_->bold);
    underline_->setChecked(editor_->underline);
    bullets_->setChecked(editor_->bullets);
}

void InsightTextEditor::toggleBullets() {
    auto cursor = text_->textCursor();
    auto& document = *text_->document();
    const auto first = document.findBlock(cursor.selectionStart());
    const auto last = document.findBlock(cursor.selectionEnd());
    // All bulleted: the toggle takes the marks away; otherwise every line gets one.
    bool allBulleted = true;
    for (auto block = first; block.isValid(); block = block.next()) {
        if (!block.text().startsWith(insightEditorBullet())) allBulleted = false;
        if (block == last) break;
    }
    cursor.beginEditBlock();
    for (auto block = first; block.isValid(); block = block.next()) {
        QTextCursor at(block);
        const bool bulleted = block.text().startsWith(insightEditorBullet());
        if (allBulleted) {
            at.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor,
                            static_cast<int>(insightEditorBullet().size()));
            at.removeSelectedText();
        } else if (!bulleted) {
            at.insertText(insightEditorBullet(), QTextCharFormat());
        }
        if (block == last) break;
    }
    cursor.endEditBlock();
    selectionMoved();
}

InsightEditButton::InsightEditButton(std::function<void()> action, QWidget* parent) : QToolButton(parent) {
    setText(QStringLiteral("✎"));
    setAccessibleName(QStringLiteral("Edit card content"));
    setToolTip(QStringLiteral("Edit content"));
    setAutoRaise(true);
    setFixedSize(kSize, kSize);
    setFont(ui_kit::systemFont(15, QFont::Medium));
    connect(this, &QToolButton::clicked, this, [action = std::move(action)] {
        if (action) action();
    });
}

void InsightEditButton::setLook(ui_kit::ColorScheme scheme, bool reduceTransparency) {
    if (scheme == scheme_ && reduceTransparency == reduceTransparency_) return;
    scheme_ = scheme;
    reduceTransparency_ = reduceTransparency;
    update();
}

void InsightEditButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (reduceTransparency_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui_kit::toQColor(ui_kit::controlBackground(scheme_)));
    } else {
        painter.setPen(QPen(ui_kit::toQColor(ui_kit::glassEdge(scheme_)), 1));
        painter.setBrush(ui_kit::toQColor(ui_kit::glassFill(scheme_, isDown())));
    }
    painter.drawEllipse(circle);
    QColor ink = ui_kit::toQColor(ui_kit::primaryForeground(scheme_));
    if (!isEnabled()) ink.setAlphaF(0.35f);
    painter.setPen(ink);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
    }
}

}  // namespace rizi::card_library
