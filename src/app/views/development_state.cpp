#include "app/views/development_state.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "app/root_state.hpp"
#include "app/views/quit_flow.hpp"
#include "app/workspace.hpp"
#include "base/enum_table.hpp"
#include "base/files.hpp"
#include "base/json.hpp"
#include "platform/development_services.hpp"
#include "vault/vault_controller.hpp"

namespace rizi::app {
namespace {

std::string contentName(RootState::Content content) {
    using Content = RootState::Content;
    static constexpr auto kContentNames = enumTable<Content>({
        {Content::lockedSettings, "lockedSettings"},
        {Content::library, "library"},
        {Content::vault, "vault"},
        {Content::signIn, "signIn"},
    });
    return std::string(kContentNames.toRaw(content));
}

// A control's accessible name, else a button's text.
QString controlName(const QWidget& widget) {
    QString name = widget.accessibleName();
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget); button != nullptr && name.isEmpty()) {
        name = button->text().remove(u'&');
    }
    return name;
}

class DevelopmentState final : public QObject {
public:
    DevelopmentState(const DevelopmentStateSources& sources, std::optional<std::string> stateFile, bool standIn)
        : sources_(sources), stateFile_(std::move(stateFile)), standIn_(standIn) {
        connections_.push_back(sources.workspace.changed.connect([this] {
            if (standIn_) startStandInRecording();
            write();
        }));
        connections_.push_back(sources.rootState.changed.connect([this] { write(); }));
        connections_.push_back(sources.screenChanged.connect([this] { write(); }));
        connect(&sources.quitFlow, &QuitFlow::alertShownChanged, this, [this] { write(); });
        // A sheet that takes the keyboard (the presence sheet) brings its controls with it.
        connect(qApp, &QApplication::focusChanged, this, [this] { write(); });
        // What no signal announces (the words a control gives a screen reader) is looked at
        // a few times a second; the file is rewritten only when something changed.
        auto* poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, [this] { write(false); });
        poll->start(250);
    }

private:
    void write(bool settleAgain = true) {
        if (!stateFile_) return;
        auto& workspace = sources_.workspace;
        QWidget& window = sources_.window;
        json::Json state = json::Json::object();
        state["content"] = contentName(sources_.rootState.content());
        state["section"] = workspace.navigation().section();
        state["phase"] = vault::phaseName(sources_.vault.phase());
        state["closing"] = workspace.notebook().isClosingNotebook();
        state["completingUnlock"] = sources_.rootState.completingUnlock();
        state["recording"] = workspace.recordingRoad().recording() != nullptr;
        state["quitAlert"] = sources_.quitFlow.alert() != nullptr;
        state["error"] = workspace.error().value_or("");
        // Where each named control of the window is (its centre, in window coordinates), so a run
        // can click it without knowing the layout.
        json::Json controls = json::Json::object();
        for (QWidget* widget : window.findChildren<QWidget*>()) {
            const QString name = controlName(*widget);
            if (name.isEmpty() || !widget->isVisibleTo(&window)) continue;
            const QPoint center = widget->mapTo(&window, widget->rect().center());
            controls[name.toStdString()] = json::Json::array({center.x(), center.y()});
        }
        state["controls"] = std::move(controls);
        // Which control has the keyboard, and what it tells a screen reader beyond its name (a
        // refused password's words), so a run can go by keys alone.
        const QWidget* focused = QApplication::focusWidget();
        state["focus"] = focused != nullptr ? controlName(*focused).toStdString() : std::string();
        state["focusDescription"] = focused != nullptr ? focused->accessibleDescription().toStdString() : std::string();
        if (auto text = json::dumpCompact(state); text && *text != written_) {
            if (files::atomicReplace(*stateFile_, *text, 0600)) written_ = *text;
        }
        // Once more after the layout has settled.
        if (settleAgain && !rewriteScheduled_) {
            rewriteScheduled_ = true;
            QTimer::singleShot(300, this, [this] {
                rewriteScheduled_ = false;
                write(false);
            });
        }
    }

    void startStandInRecording() {
        auto& workspace = sources_.workspace;
        auto* context = workspace.notebook().modelContext();
        const auto account = workspace.currentAccountID();
        if (standInRecording_ || context == nullptr || !account || workspace.recordingRoad().recording()) return;
        auto session = std::make_shared<model::TranscriptionSession>();
        session->setId(Uuid::random());
        session->setOwnerUserID(*account);
        session->setIsActive(true);
        context->insert(session);
        standInRecording_ = session;
        workspace.recordingRoad().setRecording(session);
    }

    DevelopmentStateSources sources_;
    std::optional<std::string> stateFile_;
    bool standIn_;
    bool rewriteScheduled_ = false;
    std::string written_;
    std::shared_ptr<model::TranscriptionSession> standInRecording_;
    std::vector<Connection> connections_;
};

}  // namespace

std::unique_ptr<QObject> followForDevelopment(const DevelopmentStateSources& sources) {
    auto stateFile = developmentStateFile();
    const bool standIn = developmentStandInRecording();
    if (!stateFile && !standIn) return nullptr;
    return std::make_unique<DevelopmentState>(sources, std::move(stateFile), standIn);
}

}  // namespace rizi::app
