#pragma once

// The page of one session: its title with renaming, the find-in-transcript bar and the
// session's content. Until the session's stored cards are decoded (after a short pause when the
// page first shows) it reads "Loading session…"; then it shows the session's tile board (while
// the notebook's preferences are at hand): while the session records its transcript fills the
// board, afterwards the cards lie on the grid with the transcript as the pill below it. The find
// bar is out while the transcript fills the board; the board tints and scrolls to the selected
// line. While a recording runs the page keeps a band clear at its bottom edge for the floating
// recording controls and, when the recording is this session, publishes where that band is.

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRect>
#include <QScrollArea>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include "base/signal.hpp"
#include "base/task.hpp"
#include "base/task_handle.hpp"
#include "model/analysis_source_stamp.hpp"
#include "model/record_watch.hpp"
#include "model/transcript_values.hpp"
#include "sessions/sessions_workspace.hpp"
#include "sessions/transcript_search.hpp"
#include "sessions/views/rename_session_sheet.hpp"
#include "tile_board/views/session_tile_board.hpp"
#include "ui_kit/animation.hpp"
#include "ui_kit/color.hpp"

class QAbstractButton;
class QBoxLayout;
class QVBoxLayout;

namespace rizi::sessions {

class RenameSessionSheet;
class TranscriptSearchBar;

class SessionDetail final : public QWidget {
    Q_OBJECT
public:
    // Where the find bar stands: nowhere (the transcript is not shown for reading), at the end of
    // the title row (the header's trailing end is free) or on a row of its own under it.
    enum class SearchBarPlacement { none, besideTitle, ownRow };

    // `headerTrailingInset`: room kept free at the header's trailing end for a control the host
    // draws over it (0: none). The workspace and the clock outlive the page.
    SessionDetail(SessionsWorkspace& workspace, ui_kit::AnimationClock& animations,
                  std::shared_ptr<model::TranscriptionSession> session, double headerTrailingInset,
                  QWidget* parent = nullptr);
    ~SessionDetail() override;

    [[nodiscard]] const std::shared_ptr<model::TranscriptionSession>& session() const { return session_; }
    // Another session in place: a fresh search and the loading state, as on a new page.
    void setSession(std::shared_ptr<model::TranscriptionSession> session);
    [[nodiscard]] double headerTrailingInset() const { return headerTrailingInset_; }
    void setHeaderTrailingInset(double inset);
    void setColorScheme(ui_kit::ColorScheme scheme);

    // The search is the page's own; another session gets a fresh one.
    [[nodiscard]] TranscriptSearchState& transcriptSearch() const { return *search_; }
    [[nodiscard]] const std::vector<model::TranscriptItem>& searchItems() const { return items_; }
    // The pause and the first decoding of the stored cards are over.
    [[nodiscard]] bool isContentReady() const { return contentReady_; }
    // Ready and the decoded cards are those stored now.
    [[nodiscard]] bool showsContent() const;
    [[nodiscard]] double bottomPadding() const;
    [[nodiscard]] SearchBarPlacement searchBarPlacement() const { return placement_; }
    // The least height that keeps the page's rows and, below them, its board's two rows of whole
    // tile headers and the whole pill: what a host sharing its height gives the page at least.
    [[nodiscard]] int leastHeight() const;

    void beginRename();
    void saveRename();
    void cancelRename();
    [[nodiscard]] bool isRenaming() const { return rename_->isPresented(); }

    // The clear band for the recording controls, in this page's coordinates, while the
    // recording is this session; none otherwise.
    [[nodiscard]] std::optional<QRect> recordingControlsAnchor() const;

    [[nodiscard]] QAbstractButton& titleButton() const { return *titleButton_; }
    [[nodiscard]] QAbstractButton& pencilButton() const { return *pencilButton_; }
    [[nodiscard]] TranscriptSearchBar& searchBar() const { return *searchBar_; }
    [[nodiscard]] QWidget& headerRow() const { return *headerRow_; }
    [[nodiscard]] QLabel& loadingLabel() const { return *loading_; }
    // The session's board; none before the content first shows or without preferences.
    [[nodiscard]] tile_board::SessionTileBoard* tileBoard() const { return board_; }
    [[nodiscard]] QWidget& recordingBand() const { return *band_; }
    [[nodiscard]] QLineEdit& renameField() const { return rename_->field(); }
    [[nodiscard]] QAbstractButton& renameSaveButton() const { return rename_->saveButton(); }
    [[nodiscard]] QAbstractButton& renameCancelButton() const { return rename_->cancelButton(); }

Q_SIGNALS:
    void recordingControlsAnchorChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildRenameSheet();
    void makeSearch();
    void watchSession();
    // The session's record or the workspace changed: the page and its board read them again.
    void followChange();
    void startContentTask();
    Task<void> prepareContent(std::shared_ptr<model::TranscriptionSession> session, bool pause);
    void refresh();
    void refreshItems();
    void requestPreparedTranscript();
    void refreshContent();
    // Makes, keeps or drops the board for the session as it is now; true when there is one.
    bool ensureBoard();
    void retryBoardCard(const std::string& tileID);
    void placeSearchBar();
    void placeHeader();
    void passSearchToBoard();
    void publishAnchor();

    SessionsWorkspace& workspace_;
    ui_kit::AnimationClock& animations_;
    std::shared_ptr<model::TranscriptionSession> session_;
    double headerTrailingInset_;
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;

    std::unique_ptr<TranscriptSearchState> search_;
    std::vector<model::TranscriptItem> items_;
    bool contentReady_ = false;
    bool showedContent_ = false;  // the transcript was on screen at the last refresh
    SearchBarPlacement placement_ = SearchBarPlacement::none;
    std::optional<model::Bytes> watchedData_;  // the stored cards the content task last started for
    TaskHandle<void> contentTask_;
    std::optional<QRect> publishedAnchor_;
    // The transcript state whose finished presentation was last asked for, and of which session.
    std::optional<model::AnalysisSourceStamp> requestedStamp_;
    std::optional<Uuid> requestedFor_;

    QVBoxLayout* pageLayout_;                // owned by page_
    QWidget* headerRow_;                     // owned by this widget
    QBoxLayout* headerLayout_;               // owned by headerRow_
    QAbstractButton* titleButton_;           // owned by this widget
    QAbstractButton* pencilButton_;          // owned by this widget
    QWidget* inlineSearchSlot_;              // owned by this widget
    QWidget* searchRow_;                     // owned by this widget
    TranscriptSearchBar* searchBar_{};       // owned by one of the two slots
    QLabel* loading_;                        // owned by this widget
    tile_board::SessionTileBoard* board_{};  // owned by this widget
    bool buildingBoard_ = false;
    QWidget* band_;                 // owned by this widget
    QWidget* bandPadding_;          // owned by this widget
    RenameSessionSheet* rename_{};  // owned by this widget

    Connection sessionsWatch_;
    model::RecordWatch recordWatch_;  // the session's record: its cards, title and states
    Connection revisionWatch_;
    Connection presentationWatch_;
    std::vector<Connection> searchWatches_;
};

}  // namespace rizi::sessions
