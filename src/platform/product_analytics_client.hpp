#pragma once

// The analytics client of the program: events wait in memory and go to the product-analytics
// service every 60 seconds in one batch, over the HTTPS client, with the caller's IP address
// not used for geolocation ("ip=0"). Nothing waits for delivery; a batch the service did not
// take is sent again with the next one (at most kMaxQueuedEvents wait; newer ones are dropped).
// A batch in flight keeps the client alive until its answer.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/clock.hpp"
#include "base/http_client.hpp"
#include "base/json.hpp"
#include "base/task_handle.hpp"
#include "platform/analytics.hpp"
#include "platform/app_info.hpp"

namespace rizi::platform {

inline constexpr Duration kAnalyticsFlushInterval = std::chrono::seconds(60);
inline constexpr std::size_t kMaxQueuedEvents = 2000;
inline constexpr std::size_t kMaxEventsPerRequest = 50;

class ProductAnalyticsClient final : public AnalyticsClient,
                                     public std::enable_shared_from_this<ProductAnalyticsClient> {
public:
    struct Settings {
        std::string token;
        std::string endpoint;  // the ingestion origin
        std::shared_ptr<http::Client> transport;
        Clock* clock = nullptr;
        Executor* main = nullptr;
    };

    [[nodiscard]] static std::shared_ptr<ProductAnalyticsClient> make(Settings settings);
    ~ProductAnalyticsClient() override;

    void track(AnalyticsEvent event, const AnalyticsProperties& properties) override;
    void identify(const std::string& userID) override;
    void reset() override;

    // Sends what waits now (the timer does this every 60 seconds).
    void flush();
    [[nodiscard]] std::size_t queuedCount() const;
    [[nodiscard]] bool isSending() const;

private:
    explicit ProductAnalyticsClient(Settings settings);
    [[nodiscard]] Task<void> send(std::vector<json::Json> batch);

    Settings settings_;
    mutable std::mutex mutex_;  // events may come from any thread
    std::vector<json::Json> queue_;
    std::string distinctID_;
    bool sending_ = false;
    Timer timer_;
    TaskHandle<void> sendTask_;
};

// The client for this build: the product client when the information dictionary holds a usable
// token, else the disabled one (a missing, blank or unexpanded "$(…)" token disables analytics).
[[nodiscard]] std::shared_ptr<AnalyticsClient> makeAnalyticsClient(const InfoDictionary& info,
                                                                   std::shared_ptr<http::Client> transport,
                                                                   Clock& clock, Executor& main);
[[nodiscard]] std::string analyticsEndpoint();

}  // namespace rizi::platform
