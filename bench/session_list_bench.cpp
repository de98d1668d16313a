// The dated session list over 5,000 sessions (about four a day over three and a half years, in
// Berlin's zone so daylight-saving days are among them): grouping the sessions by local day as
// the list does on every evaluation (`groupByDay/5000`, day titles formatted in English), the
// same with the list's calendar made fresh each time (`groupByDay/5000/freshCalendar`, its
// formatter and offset caches empty), and copying the list's values out of 5,000 session records
// (`sessionListItems/5000`). With the views built, showing the list: a list model over the
// grouping set into a shown QListView (offscreen) of 800 points until its first picture is painted
// (`showList/5000`), and the model grouped again at the next minute (`refreshList/5000`; the rows
// are reset only when a day moved on, so this is the usual minute). The same
// with the dated list widget itself, whose rows differ in height and blur under the pinned
// heading: shown (`showDatedList/5000`), regrouped at the next minute (`regroupDatedList/5000`)
// and scrolled one page (`scrollDatedListPage/5000`).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "base/local_calendar.hpp"
#include "model/transcription_session.hpp"
#include "sessions/session_list.hpp"

#ifdef RIZI_SESSION_LIST_BENCH_VIEWS
#include <QApplication>
#include <QListView>

#include <QAbstractItemView>
#include <QScrollBar>

#include "base/clock.hpp"
#include "base/executor.hpp"
#include "sessions/views/dated_session_list.hpp"
#include "sessions/views/dated_session_list_model.hpp"
#endif

namespace {

using namespace rizi;

constexpr int kSessionListBenchCount = 5000;
const Date kSessionListBenchNow = Date::fromUnixSeconds(1'781'078'400.0);  // 2026-06-10 08:00 UTC

std::vector<sessions::SessionListItem> benchItems() {
    std::vector<sessions::SessionListItem> items;
    items.reserve(kSessionListBenchCount);
    for (int i = 0; i < kSessionListBenchCount; ++i) {
        // Out of order, a few hours apart, as a page's unsorted input may be.
        const double hoursBack = static_cast<double>((i * 7919) % kSessionListBenchCount) * 6.1;
        items.push_back(sessions::SessionListItem{Uuid::random(), "Session " + std::to_string(i),
                                                  kSessionListBenchNow.addingSeconds(-hoursBack * 3600.0), false});
    }
    return items;
}

void groupByDayBench(benchmark::State& state) {
    const auto items = benchItems();
    const LocalCalendar calendar = *LocalCalendar::inZone("Europe/Berlin");
    std::size_t days = 0;
    for (auto _ : state) {
        const auto groups = sessions::groupByDay(std::span<const sessions::SessionListItem>(items),
                                                 kSessionListBenchNow, calendar, "en_US");
        days = groups.size();
        benchmark::DoNotOptimize(groups.data());
    }
    state.counters["days"] = static_cast<double>(days);
}
BENCHMARK(groupByDayBench)->Name("groupByDay/5000")->Unit(benchmark::kMillisecond);

void groupByDayFreshCalendarBench(benchmark::State& state) {
    const auto items = benchItems();
    for (auto _ : state) {
        const LocalCalendar calendar = *LocalCalendar::inZone("Europe/Berlin");
        const auto groups = sessions::groupByDay(std::span<const sessions::SessionListItem>(items),
                                                 kSessionListBenchNow, calendar, "en_US");
        benchmark::DoNotOptimize(groups.data());
    }
}
BENCHMARK(groupByDayFreshCalendarBench)->Name("groupByDay/5000/freshCalendar")->Unit(benchmark::kMillisecond);

void sessionListItemsBench(benchmark::State& state) {
    std::vector<std::shared_ptr<model::TranscriptionSession>> records;
    for (const auto& item : benchItems()) {
        auto session = std::make_shared<model::TranscriptionSession>();
        session->setId(item.id);
        session->setCustomName(item.title);
        session->setCreatedDate(item.createdDate);
        records.push_back(std::move(session));
    }
    for (auto _ : state) {
        const auto items = sessions::sessionListItems(records);
        benchmark::DoNotOptimize(items.data());
    }
}
BENCHMARK(sessionListItemsBench)->Name("sessionListItems/5000")->Unit(benchmark::kMillisecond);

#ifdef RIZI_SESSION_LIST_BENCH_VIEWS
QApplication& sessionListBenchApplication() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "rizi_session_list_bench";
    static char* argv[] = {name, nullptr};
    // Never destroyed: the process ends with it, after Qt's thread storage would have gone.
    static auto* application = new QApplication(argc, argv);
    return *application;
}

void showListBench(benchmark::State& state) {
    sessionListBenchApplication();
    const auto items = benchItems();
    for (auto _ : state) {
        sessions::DatedSessionListModel model(*LocalCalendar::inZone("Europe/Berlin"), "en_US");
        model.setItems(items, kSessionListBenchNow);
        QListView view;
        view.setUniformItemSizes(true);
        view.setModel(&model);
        view.resize(360, 800);
        view.show();
        view.grab();  // lays out and paints the visible rows
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(showListBench)->Name("showList/5000")->Unit(benchmark::kMillisecond);

void refreshListBench(benchmark::State& state) {
    sessionListBenchApplication();
    sessions::DatedSessionListModel model(*LocalCalendar::inZone("Europe/Berlin"), "en_US");
    model.setItems(benchItems(), kSessionListBenchNow);
    QListView view;
    view.setUniformItemSizes(true);
    view.setModel(&model);
    view.resize(360, 800);
    view.show();
    view.grab();
    double minute = 0.0;
    for (auto _ : state) {
        minute += 60.0;
        model.refresh(kSessionListBenchNow.addingSeconds(minute));
        view.grab();
    }
}
BENCHMARK(refreshListBench)->Name("refreshList/5000")->Unit(benchmark::kMillisecond);

// The session lists' own widget: its rows have heights of their own (titles wrap, client lines),
// so laying it out measures every row.
struct DatedListBenchSetup {
    ManualExecutor main;
    FakeClock clock{kSessionListBenchNow};
    sessions::DatedSessionList list{clock, main, *LocalCalendar::inZone("Europe/Berlin"), "en_US"};

    DatedListBenchSetup() {
        clock.drive(main);
        list.resize(360, 800);
        list.setItems(benchItems());
        list.show();
        list.grab();
    }
};

void showDatedListBench(benchmark::State& state) {
    sessionListBenchApplication();
    const auto items = benchItems();
    for (auto _ : state) {
        ManualExecutor main;
        FakeClock clock{kSessionListBenchNow};
        sessions::DatedSessionList list(clock, main, *LocalCalendar::inZone("Europe/Berlin"), "en_US");
        list.resize(360, 800);
        list.setItems(items);
        list.show();
        list.grab();
    }
}
BENCHMARK(showDatedListBench)->Name("showDatedList/5000")->Unit(benchmark::kMillisecond);

void regroupDatedListBench(benchmark::State& state) {
    sessionListBenchApplication();
    DatedListBenchSetup setup;
    for (auto _ : state) {
        setup.clock.advance(seconds(60));  // the minute's regrouping
        setup.list.grab();
    }
}
BENCHMARK(regroupDatedListBench)->Name("regroupDatedList/5000")->Unit(benchmark::kMillisecond);

// One page further down each time (back to the top at the end): the rows under the pinned
// heading blur and fade.
void scrollDatedListBench(benchmark::State& state) {
    sessionListBenchApplication();
    DatedListBenchSetup setup;
    QScrollBar& bar = *setup.list.itemView().verticalScrollBar();
    for (auto _ : state) {
        bar.setValue(bar.value() + bar.pageStep() > bar.maximum() ? 0 : bar.value() + bar.pageStep());
        setup.list.grab();
    }
}
BENCHMARK(scrollDatedListBench)->Name("scrollDatedListPage/5000")->Unit(benchmark::kMillisecond);
#endif

}  // namespace
