#pragma once

// The "Transcripts" row of the settings screen: "Delete after" over the five retention choices,
// bound to the account's default policy in the notebook's encrypted preferences, and the note on
// what it applies to. Choosing stores the policy's raw value at once and touches no session; a
// value stored elsewhere (the sample board's retention menu) shows here as it lands.

#include <QWidget>

#include <optional>
#include <string>

#include "base/signal.hpp"
#include "model/preferences_store.hpp"
#include "ui_kit/color.hpp"

class QComboBox;
class QLabel;

namespace rizi::settings {

class TranscriptRetentionSetting final : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kTitle = "Delete after";
    static constexpr const char* kFootnote =
        "Applies to future sessions, starting when the session ends. Notes and other session content are kept.";

    // `account` is the signed-in account (none: the signed-out key); the preferences outlive the row.
    TranscriptRetentionSetting(std::optional<std::string> account, model::PreferencesStore& preferences,
                               QWidget* parent = nullptr);
    ~TranscriptRetentionSetting() override;

    [[nodiscard]] QComboBox& picker() const { return *picker_; }
    void setColorScheme(ui_kit::ColorScheme scheme);

private:
    void showStored();

    std::optional<std::string> account_;
    model::PreferencesStore& preferences_;
    QComboBox* picker_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* footnote_ = nullptr;
    Connection preferencesWatch_;
};

}  // namespace rizi::settings
