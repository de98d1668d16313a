#pragma once

// The "Rename Session" sheet over a host widget: a "Name" field prefilled with the title, "Save"
// and "Cancel". The session page and the sessions page both rename through it.

#include "ui_kit/views/name_sheet.hpp"

namespace rizi::sessions {

class RenameSessionSheet final : public ui_kit::NameSheet {
public:
    explicit RenameSessionSheet(QWidget& host)
        : NameSheet(host, {QStringLiteral("Rename Session"), QStringLiteral("Name"), QStringLiteral("Save")}) {}
};

}  // namespace rizi::sessions
