#pragma once

// The program's printed documents (the practice's agreement, the recovery words) are drawn on
// US Letter pages at one point a unit, with no margins and no creator or title in the file.

class QPdfWriter;

namespace rizi::ui_kit {

void setUpLetterPdf(QPdfWriter& writer);

}  // namespace rizi::ui_kit
