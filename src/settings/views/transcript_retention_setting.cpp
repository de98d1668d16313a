/*
 * Ties a combo box of retention policies to the account's default in the preferences. A choice by
 * the user is stored at once, and a change reported by the preferences makes showStored() read the
 * default again and select it. The widget keeps no copy of the policy, so the preferences decide
 * what is shown.
 */
#include "settings/views/transcript_retention_setting.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "model/transcript_values.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/warm_palette.hpp"

namespace rizi::settings {

TranscriptRetentionSetting::TranscriptRetentionSetting(std::optional<std::string> account,
                                                       model::PreferencesStore& preferences, QWidget* parent)
    : QWidget(parent), account_(std::move(account)), preferences_(preferences) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    title_ = new QLabel(QString::fromUtf8(kTitle), this);
    picker_ = new QComboBox(this);
    picker_->setAccessibleName(QString::fromUtf8(kTitle));
    title_->setBuddy(picker_);
    for (const auto policy : model::kAllTranscriptRetentionPolicies) {
        // Each item carries its policy as an integer, so storing and selecting go by that value
        // and not by the position in the list.
        picker_->addItem(
            QString::fromUtf8(model::label(policy).data(), static_cast<qsizetype>(model::label(policy).size())),
            static_cast<int>(policy));
    }
    row->addWidget(title_);
    row->addWidget(picker_);
    row->addStretch(1);
    column->addLayout(row);
    footnote_ = new QLabel(QString::fromUtf8(kFootnote), this);
    footnote_->setWordWrap(true);
    auto small = footnote_->font();
    small.setPointSizeF(small.pointSizeF() - 1);
    footnote_->setFont(small);
    column->addWidget(footnote_);

    showStored();
    // activated fires only when the user picks an item, so a selection made in code never stores
    // anything.
    connect(picker_, &QComboBox::activated, this, [this](int index) {
        const auto policy = static_cast<model::TranscriptRetentionPolicy>(picker_->itemData(index).toInt());
        model::storeAccountDefault(policy, account_, preferences_);
    });
    // Only what is shown follows a change made elsewhere; nothing is written back.
    preferencesWatch_ = preferences_.observeChanges([this] { showStored(); });
    setColorScheme(ui_kit::ColorScheme::light);
}

// The observer captures this, so it is disconnected before the members it uses are destroyed.
TranscriptRetentionSetting::~TranscriptRetentionSetting() {
    preferencesWatch_.disconnect();
}

void TranscriptRetentionSetting::showStored() {
    const auto policy = model::accountDefault(account_, preferences_);
    // Keeps this update from reaching listeners of the picker's index signals as if it were a new
    // choice.
    const QSignalBlocker quiet(picker_);
    // findData() returns -1 for a policy that is not in the list, which leaves the picker with
    // nothing selected.
    picker_->setCurrentIndex(picker_->findData(static_cast<int>(policy)));
}

void TranscriptRetentionSetting::setColorScheme(ui_kit::ColorScheme scheme) {
    auto colors = footnote_->palette();
    colors.setColor(QPalette::WindowText, ui_kit::toQColor(ui_kit::secondaryForeground(scheme)));
    footnote_->setPalette(colors);
    auto titleColors = title_->palette();
    titleColors.setColor(QPalette::WindowText, ui_kit::toQColor(ui_kit::primaryForeground(scheme)));
    title_->setPalette(titleColors);
}

}  // namespace rizi::settings
