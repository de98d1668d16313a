/*
 * Readies a PDF writer before painting: at 72 dots an inch, a Letter page measures 612 by 792
 * units.
 */
#include "ui_kit/views/letter_pdf.hpp"

#include <QMarginsF>
#include <QPageSize>
#include <QPdfWriter>

namespace rizi::ui_kit {

void setUpLetterPdf(QPdfWriter& writer) {
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setCreator(QString());
    writer.setTitle(QString());
}

}  // namespace rizi::ui_kit
