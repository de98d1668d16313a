#pragma once

// The terms and privacy agreement panel that the sign-in screen presents as a sheet while an
// account must still accept the documents: "Before we begin", the two compliance badges, the
// two documents in tabs, the owner's error, "Cancel" and "Agree and Continue". The panel only
// shows and reports the two choices; its owner records the acceptance, says when it is saving
// (both buttons off, the accept button reads "Saving…", Escape does nothing) and closes it.
// "Agree and Continue" is its default button (Return from the tabs' document or the panel).

#include <QAbstractButton>
#include <QWidget>

#include <optional>
#include <vector>

#include "legal/legal_documents.hpp"
#include "ui_kit/color.hpp"
#include "ui_kit/views/focus_ring.hpp"

class QAbstractButton;
class QLabel;

namespace rizi::ui_kit {
class AnimationClock;
class DocumentActionButton;
}  // namespace rizi::ui_kit

namespace rizi::legal {

class ComplianceBadge;
class GlassPanel;
class Hairline;
class LegalDocumentText;

// One of the two document tabs: the title on a capsule of glass, tinted blue when selected.
class LegalTabButton final : public QAbstractButton, public ui_kit::FocusOutlined {
    Q_OBJECT
public:
    LegalTabButton(const QString& title, QWidget* parent = nullptr);
    void setColorScheme(ui_kit::ColorScheme scheme);
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] std::optional<ui_kit::FocusOutline> focusOutline() const override {
        return ui_kit::FocusOutline{QRectF(rect()), height() / 2.0};
    }

protected:
    void paintEvent(QPaintEvent* event) override;
    [[nodiscard]] bool hitButton(const QPoint& position) const override;

private:
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
};

class LegalAgreementView final : public QWidget {
    Q_OBJECT
public:
    LegalAgreementView(ui_kit::AnimationClock& animations, LegalDocument selected = LegalDocument::terms,
                       QWidget* parent = nullptr);

    void setLoading(bool loading);
    void setError(const std::optional<std::string>& error);
    void setColorScheme(ui_kit::ColorScheme scheme);
    // Where the documents are read from (the program's resources unless a test says otherwise).
    void setDocumentsRoot(const QString& root);
    void setSelected(LegalDocument document);

    [[nodiscard]] bool isLoading() const { return loading_; }
    [[nodiscard]] LegalDocument selected() const { return selected_; }
    [[nodiscard]] QAbstractButton& cancelButton() const;
    [[nodiscard]] QAbstractButton& acceptButton() const;
    [[nodiscard]] QAbstractButton& tab(LegalDocument document) const;
    [[nodiscard]] LegalDocumentText& documentText() const { return *document_; }
    [[nodiscard]] QLabel& errorLabel() const { return *error_; }

Q_SIGNALS:
    void cancelRequested();
    void acceptRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void applyScheme();
    void showSelectedDocument();

    LegalDocument selected_;
    bool loading_ = false;
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
    QString documentsRoot_;
    QLabel* heading_ = nullptr;
    QLabel* intro_ = nullptr;
    std::vector<Hairline*> hairlines_;
    std::vector<ComplianceBadge*> badges_;
    LegalTabButton* termsTab_ = nullptr;
    LegalTabButton* privacyTab_ = nullptr;
    GlassPanel* documentArea_ = nullptr;
    LegalDocumentText* document_ = nullptr;
    QLabel* error_ = nullptr;
    ui_kit::DocumentActionButton* cancel_ = nullptr;
    ui_kit::DocumentActionButton* accept_ = nullptr;
};

}  // namespace rizi::legal
