#pragma once

// A card's content, read-only and selectable: "None." when it holds no text, rich text and
// checklists as text with their bold and underlined runs (built through the document API, never
// as HTML: card text is model output), any other text as Markdown.

#include <QWidget>

#include "model/insight_envelope.hpp"
#include "ui_kit/color.hpp"

namespace rizi::card_library {

class InsightRichTextView final : public QWidget {
public:
    // The child that shows the text is named "card-text": a ui_kit::MarkdownText for Markdown,
    // a read-only QTextEdit for runs, a QLabel for "None.".
    InsightRichTextView(const model::InsightContent& content, ui_kit::ColorScheme scheme, QWidget* parent = nullptr);
};

}  // namespace rizi::card_library
