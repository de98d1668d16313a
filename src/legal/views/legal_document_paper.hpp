#pragma once

// A practice document (the business associate agreement, the client consent form) set as one
// page of paper, for a reader to place in its scroll area: the letterhead ("RIZI DIVIRUR" and
// a leaf), a rule, then every paragraph at once: the first as the title block (its first line
// in the serif face, the rest fainter), short lines without a colon as headings, everything
// else whole as body text. The text is shown verbatim and can be selected and copied.
//
// The paper looks the same in both colour schemes. It is at most 700 points wide and lies
// against the leading edge of the widget; the widget keeps room around it for its shadow
// (`shadowRoom()`), so a reader lines the paper up by `paperRect()`. Its height follows its
// width (heightForWidth).

#include <QMarginsF>
#include <QWidget>

#include <string_view>
#include <vector>

#include "legal/legal_paper.hpp"
#include "legal/views/legal_paper_parts.hpp"

class QTextEdit;

namespace rizi::legal {

class LegalDocumentPaper final : public QWidget {
    Q_OBJECT
public:
    explicit LegalDocumentPaper(std::string_view text = {}, QWidget* parent = nullptr);

    void setText(std::string_view text);
    [[nodiscard]] const std::vector<LegalPaperParagraph>& paragraphs() const { return paragraphs_; }

    // The page's room around the paper for its shadow, on each side.
    [[nodiscard]] static QMarginsF shadowRoom();
    // Where the paper lies in this widget.
    [[nodiscard]] QRectF paperRect() const;
    // The selectable text of the paragraphs (one block for each line group of a paragraph).
    [[nodiscard]] QTextEdit& textView() const { return *text_; }

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    [[nodiscard]] QRectF paperRectFor(double width) const;
    [[nodiscard]] double letterheadHeight() const;
    [[nodiscard]] double textTop() const;  // from the paper's top edge
    [[nodiscard]] double textHeight(double textWidth) const;
    void rebuild();
    void placeText();

    std::vector<LegalPaperParagraph> paragraphs_;
    QTextEdit* text_ = nullptr;
    RoundedShadow shadow_;
    mutable double measuredWidth_ = -1;
    mutable double measuredHeight_ = 0;
};

}  // namespace rizi::legal
