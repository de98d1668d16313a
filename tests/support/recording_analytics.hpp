#pragma once

// An analytics client that keeps what it was told, for the tests that check which events a
// flow reports.

#include <string>
#include <vector>

#include "platform/analytics.hpp"

namespace rizi::testing {

struct TrackedEvent {
    platform::AnalyticsEvent event;
    platform::AnalyticsProperties properties;
};

class RecordingAnalytics final : public platform::AnalyticsClient {
public:
    void track(platform::AnalyticsEvent event, const platform::AnalyticsProperties& properties) override {
        events.push_back({event, properties});
    }
    void identify(const std::string& userID) override { identified.push_back(userID); }
    void reset() override { ++resets; }

    std::vector<TrackedEvent> events;
    std::vector<std::string> identified;
    int resets = 0;
};

}  // namespace rizi::testing
