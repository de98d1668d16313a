#pragma once

// The therapist profile's form (name and business name) and the settings section that saves
// it into the notebook's encrypted preferences.

#include <QWidget>
#include <optional>
#include <string>

#include "model/preferences_store.hpp"
#include "model/therapist_profile.hpp"
#include "ui_kit/color.hpp"

class QLabel;
class QLineEdit;
class QPushButton;

namespace rizi::settings {

// Two labelled fields bound to a profile: "Name" and "Business name (optional)".
class TherapistProfileFields final : public QWidget {
    Q_OBJECT
public:
    explicit TherapistProfileFields(QWidget* parent = nullptr);

    [[nodiscard]] model::TherapistProfile profile() const;
    void setProfile(const model::TherapistProfile& profile);
    void setColorScheme(ui_kit::ColorScheme scheme);
    [[nodiscard]] QLineEdit* nameField() const { return name_; }
    [[nodiscard]] QLineEdit* businessField() const { return business_; }

Q_SIGNALS:
    void edited();

private:
    QLabel* nameLabel_ = nullptr;
    QLabel* businessLabel_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* business_ = nullptr;
};

// The form with "Save": disabled while the name is blank or nothing changed since the last save;
// a failed save shows the preferences' own sentence in red and keeps what was typed.
class TherapistProfileSettings final : public QWidget {
    Q_OBJECT
public:
    explicit TherapistProfileSettings(model::PreferencesStore& preferences, QWidget* parent = nullptr);

    [[nodiscard]] TherapistProfileFields* fields() const { return fields_; }
    [[nodiscard]] QPushButton* saveButton() const { return save_; }
    [[nodiscard]] const std::optional<std::string>& error() const { return error_; }
    void save();

private:
    void refresh();

    model::PreferencesStore& preferences_;
    model::TherapistProfile saved_;
    std::optional<std::string> error_;
    TherapistProfileFields* fields_ = nullptr;
    QPushButton* save_ = nullptr;
    QLabel* errorLine_ = nullptr;
};

}  // namespace rizi::settings
