#pragma once

// The sessions page: a column of sessions beside the shown session. On a client's page the
// column is the client's sessions and the detail the pager between the selected session and
// the client's next-session preparation; on the page of all sessions the column is every
// session by day and the detail the displayed session with its client's name above it. Rows
// offer "Rename" and "Delete"; a swipe over the detail steps between sessions.

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include "base/signal.hpp"
#include "model/record_watch.hpp"
#include "sessions/sessions_page_state.hpp"
#include "sessions/sessions_workspace.hpp"
#include "ui_kit/animation.hpp"
#include "ui_kit/color.hpp"

class QMenu;

namespace rizi::facts_board {
class ClientFactsView;
}

namespace rizi::sessions {

class ClientSessionList;
class DatedSessionList;
class NewSessionAction;
class RenameSessionSheet;
class SessionPreparationPager;
class SessionSwipeNavigation;
class SessionsUnavailableView;
class SessionsClientHeader;

struct SessionsPageMeasures {
    static constexpr double kListWidth = 280.0;
    static constexpr double kListMinimumWidth = 200.0;  // on a page too narrow for the whole list
    static constexpr double kListTrailingPadding = 16.0;
    static constexpr double kListTopPadding = 8.0;
    static constexpr double kDatedListRaise = 28.0;  // the dated list starts this far higher
    static constexpr double kDividerOpacity = 0.18;
    static constexpr double kDetailMinimumWidth = 320.0;
    static constexpr double kAllSessionsBottomInset = 24.0;
    static constexpr double kHeaderSpacing = 24.0;  // between the client header and the pager
    static constexpr double kHeaderBandHeight = 38.0;
    static constexpr double kHeaderLeadingPadding = 24.0;
    static constexpr double kClientNameFontSize = 17.0;
    static constexpr double kFactsSpacing = 16.0;  // between the facts board and the pager
};

// The standard "nothing to show" content: the recording mark, the label, and below it the
// new-session button where the page offers one.
class SessionsUnavailableView final : public QWidget {
    Q_OBJECT

public:
    explicit SessionsUnavailableView(QWidget* parent = nullptr);

    void setText(const QString& text);
    [[nodiscard]] QString text() const { return text_; }
    // Takes `action` (none: no action).
    void setAction(NewSessionAction* action);
    [[nodiscard]] NewSessionAction* action() const;
    void setColorScheme(ui_kit::ColorScheme scheme);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    [[nodiscard]] QRectF glyphRect() const;
    QString text_;
    QPointer<NewSessionAction> action_;
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
};

// The displayed session's client above it on the page of all sessions: the name as a link-like
// button ("Open client record"), centred in a 38-point band.
class SessionsClientHeader final : public QWidget {
    Q_OBJECT

public:
    explicit SessionsClientHeader(QWidget* parent = nullptr);

    void setName(const QString& name);
    [[nodiscard]] QAbstractButton& button() const { return *button_; }

private:
    QAbstractButton* button_;
};

class SessionsView final : public QWidget {
    Q_OBJECT

public:
    // A client's page with `client` (the client record gives `detailBottomInset`, 0 or 24), or
    // the page of all sessions without one.
    SessionsView(SessionsWorkspace& workspace, ui_kit::AnimationClock& animations,
                 std::shared_ptr<model::Folder> client, double detailBottomInset, QWidget* parent = nullptr);
    ~SessionsView() override;

    void setColorScheme(ui_kit::ColorScheme scheme);
    // The library's sidebar folds or unfolds; the facts board hides its chips meanwhile.
    void setSidebarCollapsed(bool collapsed);
    // The client record changes it as its selected session settles or leaves.
    void setDetailBottomInset(double inset);
    [[nodiscard]] double detailBottomInset() const { return detailBottomInset_; }

    [[nodiscard]] SessionsPageState& state() { return state_; }
    [[nodiscard]] ClientSessionList* clientList() const { return clientList_; }
    [[nodiscard]] DatedSessionList* datedList() const { return datedList_; }
    [[nodiscard]] SessionPreparationPager* pager() const;
    // The "Select a session" or "Start a new session" view, when it shows (over the whole page on
    // a client's page without sessions, else in the detail area).
    [[nodiscard]] SessionsUnavailableView* unavailableView() const;
    // The client's name above the displayed session (page of all sessions), when it shows.
    [[nodiscard]] QAbstractButton* clientHeaderButton() const;
    // The page of all sessions: the displayed session's client's facts, when it has a client.
    [[nodiscard]] facts_board::ClientFactsView* factsBoard() const;
    [[nodiscard]] RenameSessionSheet& renameSheet() const { return *rename_; }
    [[nodiscard]] SessionSwipeNavigation& swipeNavigation() const { return *swipe_; }

    // A row's menu: "Rename", and "Delete" unless the session may not be deleted now.
    void fillSessionActions(QMenu& menu, const Uuid& id);
    void beginRename(const std::shared_ptr<model::TranscriptionSession>& session);
    void deleteSession(const std::shared_ptr<model::TranscriptionSession>& session);
    // The client header's name: leaves for the client's record from the displayed session.
    void showClientRecord();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void refreshDetail(const std::vector<std::shared_ptr<model::TranscriptionSession>>& visible);
    void refreshClientDetail(const std::vector<std::shared_ptr<model::TranscriptionSession>>& visible);
    void refreshAllSessionsDetail(const std::vector<std::shared_ptr<model::TranscriptionSession>>& visible);
    void showUnavailable(QWidget& host, bool hasVisibleSessions, bool withAction);
    void hideUnavailable();
    void dropPager();
    void dropFacts();
    void place();
    [[nodiscard]] int listWidth() const;
    [[nodiscard]] double bottomInset() const;
    [[nodiscard]] std::shared_ptr<model::TranscriptionSession> sessionWithID(const Uuid& id) const;

    SessionsWorkspace& workspace_;
    ui_kit::AnimationClock& animations_;
    SessionsPageState state_;
    double detailBottomInset_;
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
    bool sidebarCollapsed_ = false;

    QWidget* listHost_;
    ClientSessionList* clientList_ = nullptr;
    DatedSessionList* datedList_ = nullptr;
    QWidget* detailHost_;
    SessionsClientHeader* header_;
    QPointer<SessionPreparationPager> pager_;
    std::optional<Uuid> pagerSession_;  // the page of all sessions: the session its pager shows
    // The page of all sessions: the facts of the displayed session's client, above its pager.
    QPointer<facts_board::ClientFactsView> facts_;
    Connection factsHeight_;
    QPointer<SessionsUnavailableView> unavailable_;
    RenameSessionSheet* rename_;
    SessionSwipeNavigation* swipe_;

    std::vector<SessionListItem> listedItems_;
    std::vector<std::shared_ptr<model::TranscriptionSession>> visible_;
    bool wholePageUnavailable_ = false;
    bool refreshing_ = false;
    Connection changed_;
    // The listed sessions' records, as their rows show them; aimed again at every refresh.
    std::unique_ptr<model::RecordWatch> rowsWatch_;
};

// The page of all sessions as the library shows it: the sessions page padded 24 points at the
// sides and top, in front of the room's floor and baseboard.
class AllSessionsView final : public QWidget {
    Q_OBJECT

public:
    AllSessionsView(SessionsWorkspace& workspace, ui_kit::AnimationClock& animations, QWidget* parent = nullptr);

    void setColorScheme(ui_kit::ColorScheme scheme);
    [[nodiscard]] SessionsView& page() const { return *page_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    SessionsView* page_;
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
};

}  // namespace rizi::sessions
