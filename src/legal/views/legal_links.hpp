#pragma once

// The links to the two legal documents, "Terms of Service" and "Privacy Policy", as a row or a
// column. Choosing one opens a sheet with the whole document and a "Done" button; which
// document is open is the view's own state. The placing screen gives the font and the tint.
// The sheet lies inside the window (over `sheetHost`, the window itself unless told otherwise).

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <optional>

#include "legal/legal_documents.hpp"
#include "ui_kit/color.hpp"

class QLabel;

namespace rizi::ui_kit {
class AnimationClock;
class DocumentActionButton;
class SheetOverlay;
}  // namespace rizi::ui_kit

namespace rizi::legal {

class LegalDocumentText;

// A button that looks like a link: its title in the tint, underlined under the pointer.
class LegalLinkButton final : public QAbstractButton {
    Q_OBJECT
public:
    LegalLinkButton(const QString& title, QWidget* parent = nullptr);
    void setTint(const QColor& tint);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QColor tint_;
    bool hovered_ = false;
};

// The sheet's panel: the document's title, "Done" (its default button), and the whole document.
class LegalDocumentSheet final : public QWidget {
    Q_OBJECT
public:
    LegalDocumentSheet(ui_kit::AnimationClock& animations, LegalDocument document, const QFont& font,
                       const QString& documentsRoot, ui_kit::ColorScheme scheme, QWidget* parent = nullptr);

    void setColorScheme(ui_kit::ColorScheme scheme);
    [[nodiscard]] LegalDocument document() const { return document_; }
    [[nodiscard]] QAbstractButton& doneButton() const;
    [[nodiscard]] LegalDocumentText& documentText() const { return *text_; }

Q_SIGNALS:
    void doneRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyScheme();

    LegalDocument document_;
    ui_kit::ColorScheme scheme_;
    QLabel* heading_ = nullptr;
    ui_kit::DocumentActionButton* done_ = nullptr;
    LegalDocumentText* text_ = nullptr;
};

class LegalLinks final : public QWidget {
    Q_OBJECT
public:
    using Document = LegalDocument;

    LegalLinks(ui_kit::AnimationClock& animations, bool vertical, QWidget* parent = nullptr);
    ~LegalLinks() override;

    void setLinkFont(const QFont& font);
    void setTint(ui_kit::Rgba tint);
    void setColorScheme(ui_kit::ColorScheme scheme);
    void setSheetHost(QWidget* host);
    void setDocumentsRoot(const QString& root);

    // The document whose sheet is open; none closes it.
    [[nodiscard]] std::optional<Document> selected() const { return selected_; }
    void setSelected(std::optional<Document> document);

    [[nodiscard]] QAbstractButton& link(Document document) const;
    // The open sheet's panel, or null.
    [[nodiscard]] LegalDocumentSheet* sheet() const;

private:
    ui_kit::AnimationClock& animations_;
    std::optional<Document> selected_;
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
    QString documentsRoot_;
    QPointer<QWidget> sheetHost_;
    QPointer<ui_kit::SheetOverlay> overlay_;
    LegalLinkButton* terms_ = nullptr;
    LegalLinkButton* privacy_ = nullptr;
};

}  // namespace rizi::legal
