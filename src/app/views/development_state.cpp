#include "app/views/development_state.hpp"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/notebook_seed.hpp"
#include "app/root_state.hpp"
#include "app/views/quit_flow.hpp"
#include "app/workspace.hpp"
#include "base/enum_table.hpp"
#include "base/files.hpp"
#include "base/json.hpp"
#include "base/log.hpp"
#include "facts_board/views/fact_drag_overlay.hpp"
#include "model/model_clock.hpp"
#include "model/transcription_session.hpp"
#include "platform/development_services.hpp"
#include "ui_kit/views/markdown_text.hpp"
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

// The nearest named widget that holds `widget` inside `window`, if any.
QWidget* namedHolder(const QWidget& widget, const QWidget& window) {
    for (QWidget* holder = widget.parentWidget(); holder != nullptr && holder != &window;
         holder = holder->parentWidget()) {
        if (!controlName(*holder).isEmpty()) return holder;
    }
    return nullptr;
}

// What a card's text view shows, as plain characters.
QString shownCardText(const QWidget& shown) {
    if (const auto* markdown = qobject_cast<const ui_kit::MarkdownText*>(&shown))
        return QString::fromStdString(markdown->text());
    if (const auto* edit = qobject_cast<const QTextEdit*>(&shown)) return edit->toPlainText();
    if (const auto* label = qobject_cast<const QLabel*>(&shown)) return label->text();
    return {};
}

class DevelopmentState final : public QObject {
public:
    DevelopmentState(const DevelopmentStateSources& sources, std::optional<std::string> stateFile,
                     std::optional<std::string> seedFile)
        : sources_(sources), stateFile_(std::move(stateFile)), seedFile_(std::move(seedFile)) {
        connections_.push_back(sources.workspace.changed.connect([this] {
            if (seedFile_) seedSessions();
            write();
        }));
        connections_.push_back(sources.rootState.changed.connect([this] { write(); }));
        connections_.push_back(sources.screenChanged.connect([this] { write(); }));
        connect(&sources.quitFlow, &QuitFlow::alertShownChanged, this, [this] { write(); });
        // A sheet that takes the keyboard (the presence sheet) brings its controls with it. Queued:
        // the focus also moves while a page is being torn down, and its half-destroyed widgets
        // must not be read.
        connect(
            qApp, &QApplication::focusChanged, this, [this] { write(); }, Qt::QueuedConnection);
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
        // The selected session and its title, as the notebook holds them.
        state["selectedTitle"] = std::string();
        if (const auto& selected = workspace.navigation().selectedSessionID()) {
            for (const auto& session : workspace.notebook().allSessions()) {
                if (session->id() == *selected) state["selectedTitle"] = session->displayTitle();
            }
        }
        // Where each named control of the window is (its centre, in window coordinates), so a run
        // can click it without knowing the layout.
        // What a control gives a screen reader as its value (a tile says whether its card is
        // still loading), so a run can wait for what has no signal of its own.
        json::Json controls = json::Json::object();
        json::Json values = json::Json::object();
        // Controls by the named widget that holds them too, where names repeat (every card tile
        // has its "Edit card content").
        json::Json within = json::Json::object();
        // Where a button and something else share a name (an untitled session's heading and the
        // "New Session" button), the name leads to the button.
        std::set<std::string> buttons;
        // A dialog of the window (a reader, a file dialog) stands over it: its controls come
        // last, so a name they share with one behind them leads to the one that can be clicked.
        auto widgets = window.findChildren<QWidget*>();
        std::stable_partition(widgets.begin(), widgets.end(),
                              [&window](const QWidget* widget) { return widget->window() == &window; });
        for (QWidget* widget : widgets) {
            const QString name = controlName(*widget);
            if (name.isEmpty() || !widget->isVisibleTo(&window)) continue;
            if (widget->window() != &window && !widget->isVisible()) continue;
            const bool isButton = qobject_cast<QAbstractButton*>(widget) != nullptr;
            if (!isButton && buttons.contains(name.toStdString())) continue;
            if (isButton) buttons.insert(name.toStdString());
            // Through the screen, which also places a dialog's control where it is shown.
            const QPoint center = widget->mapToGlobal(widget->rect().center()) - window.mapToGlobal(QPoint(0, 0));
            controls[name.toStdString()] = json::Json::array({center.x(), center.y()});
            if (const QWidget* holder = namedHolder(*widget, window)) {
                within[controlName(*holder).toStdString()][name.toStdString()] =
                    json::Json::array({center.x(), center.y()});
            }
            if (auto* accessible = QAccessible::queryAccessibleInterface(widget)) {
                const QString value = accessible->text(QAccessible::Value);
                if (!value.isEmpty()) values[name.toStdString()] = value.toStdString();
            }
        }
        // The rows an item view shows, by their text, so a run can click a listed session.
        for (auto* view : window.findChildren<QAbstractItemView*>()) {
            if (!view->isVisibleTo(&window) || view->model() == nullptr) continue;
            auto* viewport = view->viewport();
            for (int row = 0; row < view->model()->rowCount(); ++row) {
                const QModelIndex index = view->model()->index(row, 0);
                const QRect rect = view->visualRect(index);
                if (!rect.isValid() || !viewport->rect().intersects(rect)) continue;
                const QString text = index.data(Qt::DisplayRole).toString();
                if (text.isEmpty()) continue;
                const QPoint center = viewport->mapTo(&window, rect.center());
                controls[text.toStdString()] = json::Json::array({center.x(), center.y()});
            }
        }
        // Where a carried fact's trash is (its centre, in window coordinates), while it shows; it
        // is drawn, not a control, so a run could not find it otherwise.
        state["factTrash"] = json::Json(nullptr);
        for (auto* overlay : window.findChildren<facts_board::FactDragOverlay*>()) {
            if (!overlay->isVisibleTo(&window) || !overlay->controller().item() || !overlay->controller().showsTrash())
                continue;
            const Rect trash = overlay->controller().trash();
            const QPoint center =
                overlay->mapTo(&window, QPoint(qRound(trash.x + trash.width / 2), qRound(trash.y + trash.height / 2)));
            state["factTrash"] = json::Json::array({center.x(), center.y()});
        }
        state["controls"] = std::move(controls);
        state["values"] = std::move(values);
        state["within"] = std::move(within);
        // The text each card shows, by the name of what holds it, so a run can read what was
        // generated or edited.
        json::Json texts = json::Json::object();
        for (const QWidget* shown : window.findChildren<QWidget*>(QStringLiteral("card-text"))) {
            if (!shown->isVisibleTo(&window)) continue;
            if (const QWidget* holder = namedHolder(*shown, window))
                texts[controlName(*holder).toStdString()] = shownCardText(*shown).toStdString();
        }
        state["texts"] = std::move(texts);
        // Which control has the keyboard, and what it tells a screen reader beyond its name (a
        // refused password's words), so a run can go by keys alone.
        const QWidget* focused = QApplication::focusWidget();
        state["focus"] = focused != nullptr ? controlName(*focused).toStdString() : std::string();
        state["focusDescription"] = focused != nullptr ? focused->accessibleDescription().toStdString() : std::string();
        if (auto text = json::dumpCompact(state); text && *text != written_) {
            // Moved in, never copied over: a copy would reuse the longer buffer of an unlocked
            // notebook's state and keep its tail (names, titles) after a lock.
            if (files::atomicReplace(*stateFile_, *text, 0600)) written_ = std::move(*text);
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

    // Clients with finished sessions, written once into an opened notebook without sessions.
    void seedSessions() {
        auto& workspace = sources_.workspace;
        auto* context = workspace.notebook().mainContext();
        const auto account = workspace.currentAccountID();
        if (seeded_ || context == nullptr || !account || workspace.notebook().phase() != NotebookPhase::open) return;
        seeded_ = true;
        if (!workspace.notebook().allSessions().empty()) return;
        const auto bytes = files::readFileNoFollow(*seedFile_);
        if (!bytes) return log::error("DevelopmentState", "The seed file cannot be read");
        const auto seed = json::parse(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
        if (!seed || !seed->is_object()) return log::error("DevelopmentState", "The seed file is not a JSON object");
        if (auto seeded = seedNotebook(*context, *account, *seed, model::modelNow()); !seeded) {
            return log::error("DevelopmentState", "The seeded sessions were not saved: " + seeded.error());
        }
        workspace.notebook().reloadSessions();
    }

    DevelopmentStateSources sources_;
    std::optional<std::string> stateFile_;
    std::optional<std::string> seedFile_;
    bool seeded_ = false;
    bool rewriteScheduled_ = false;
    std::string written_;
    std::vector<Connection> connections_;
};

}  // namespace

std::unique_ptr<QObject> followForDevelopment(const DevelopmentStateSources& sources) {
    auto stateFile = platform::developmentStateFile();
    auto seedFile = platform::developmentSeedSessions();
    if (!stateFile && !seedFile) return nullptr;
    return std::make_unique<DevelopmentState>(sources, std::move(stateFile), std::move(seedFile));
}

}  // namespace rizi::app
