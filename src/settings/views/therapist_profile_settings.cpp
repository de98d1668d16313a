/*
 * Builds a form of two text fields and a section that saves them as a profile in the preferences.
 * Typing makes the form emit edited(), and the section answers with refresh(), which sets the
 * button and the error line. saved_ is what the fields are compared with; a successful save
 * replaces it with the typed values, a failed one leaves it alone.
 */
#include "settings/views/therapist_profile_settings.hpp"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/unicode.hpp"

namespace rizi::settings {
namespace {

constexpr int kFormSpacing = 12;
constexpr int kFieldSpacing = 6;

QLabel* captionLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    auto font = label->font();
    font.setPointSizeF(font.pointSizeF() - 2);
    label->setFont(font);
    return label;
}

}  // namespace

TherapistProfileFields::TherapistProfileFields(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kFormSpacing);
    // Fills the label and field members through its reference parameters, so they are null until
    // the calls below have run. The accessible name is set because nothing else ties the caption
    // to its field for a screen reader.
    const auto addField = [&](const QString& label, const QString& placeholder, QLabel*& labelOut,
                              QLineEdit*& fieldOut) {
        auto* group = new QVBoxLayout;
        group->setSpacing(kFieldSpacing);
        labelOut = captionLabel(label, this);
        fieldOut = new QLineEdit(this);
        fieldOut->setPlaceholderText(placeholder);
        fieldOut->setAccessibleName(label);
        // textEdited fires for the user's edits and not for setText(), so setProfile() does not
        // emit edited().
        connect(fieldOut, &QLineEdit::textEdited, this, &TherapistProfileFields::edited);
        group->addWidget(labelOut);
        group->addWidget(fieldOut);
        column->addLayout(group);
    };
    addField(QStringLiteral("Name"), QStringLiteral("Name"), nameLabel_, name_);
    addField(QStringLiteral("Business name"), QStringLiteral("Business name (optional)"), businessLabel_, business_);
}

model::TherapistProfile TherapistProfileFields::profile() const {
    return {name_->text().toStdString(), business_->text().toStdString()};
}

void TherapistProfileFields::setProfile(const model::TherapistProfile& profile) {
    name_->setText(QString::fromStdString(profile.name));
    business_->setText(QString::fromStdString(profile.doingBusinessAs));
}

void TherapistProfileFields::setColorScheme(ui_kit::ColorScheme scheme) {
    const auto colour = scheme == ui_kit::ColorScheme::dark ? QStringLiteral("white") : QStringLiteral("black");
    for (auto* label : {nameLabel_, businessLabel_}) label->setStyleSheet(QStringLiteral("color: %1;").arg(colour));
}

// The stored profile goes into both saved_ and the fields, so Save starts disabled as long as the
// two compare equal.
TherapistProfileSettings::TherapistProfileSettings(model::PreferencesStore& preferences, QWidget* parent)
    : QWidget(parent), preferences_(preferences), saved_(model::TherapistProfile::load(preferences)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kFormSpacing);
    fields_ = new TherapistProfileFields(this);
    fields_->setProfile(saved_);
    save_ = new QPushButton(QStringLiteral("Save"), this);
    errorLine_ = captionLabel(QString(), this);
    errorLine_->setTextFormat(Qt::PlainText);
    errorLine_->setStyleSheet(QStringLiteral("color: red;"));
    column->addWidget(fields_);
    column->addWidget(save_, 0, Qt::AlignLeft);
    column->addWidget(errorLine_);
    connect(fields_, &TherapistProfileFields::edited, this, &TherapistProfileSettings::refresh);
    connect(save_, &QPushButton::clicked, this, &TherapistProfileSettings::save);
    refresh();
}

void TherapistProfileSettings::save() {
    const auto typed = fields_->profile();
    if (auto stored = model::TherapistProfile::store(preferences_, typed); !stored) {
        // saved_ stays as it was, so the text still counts as changed and Save remains available
        // for another try.
        error_ = stored.error();
    } else {
        // What was typed, so that "Save" stays off until the text changes again.
        saved_ = typed;
        error_.reset();
        // Only a widget inside this section loses the focus; one elsewhere in the application
        // keeps it.
        if (auto* focused = QApplication::focusWidget(); focused != nullptr && isAncestorOf(focused))
            focused->clearFocus();
    }
    refresh();
}

void TherapistProfileSettings::refresh() {
    const auto typed = fields_->profile();
    // Trimming serves the blank test alone, while the comparison uses the text as typed. With
    // "Ann" saved, a field of spaces disables Save, but "Ann" with a space after it enables Save.
    save_->setEnabled(!unicode::trimmingWhitespaceAndNewlines(typed.name).empty() && !(typed == saved_));
    // An error stays visible through later edits, since only a successful save resets it.
    errorLine_->setVisible(error_.has_value());
    errorLine_->setText(error_ ? QString::fromStdString(*error_) : QString());
}

}  // namespace rizi::settings
