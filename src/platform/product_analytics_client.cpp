/*
 * Turns tracked events into JSON, holds them in a bounded queue and posts them in batches. A
 * repeating timer calls flush, which moves the oldest events out of the queue and spawns send;
 * send puts them back at the front if the service did not accept them. One mutex guards the queue,
 * the current ID and the sending flag, and that flag keeps a second batch from starting before the
 * first is answered. Instances come from make, which supplies both the timer and the shared
 * ownership send depends on.
 */
#include "platform/product_analytics_client.hpp"

#include "base/unicode.hpp"
#include "base/url.hpp"
#include "base/uuid.hpp"
#include "platform/build_configuration.hpp"

namespace rizi::platform {
namespace {

// Ingestion answers with a status digit; only the status is read.
constexpr std::size_t kIngestionReplyLimit = 4 * 1024;

// JSON has no date type, so a Date becomes ISO 8601 text; the other alternatives convert directly.
json::Json valueOf(const AnalyticsValue& value) {
    return std::visit(
        [](const auto& payload) -> json::Json {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, Date>) {
                return iso8601(payload);
            } else {
                return payload;
            }
        },
        value);
}

std::string anonymousID() {
    return Uuid::random().toString();
}

}  // namespace

std::shared_ptr<ProductAnalyticsClient> ProductAnalyticsClient::make(Settings settings) {
    auto client = std::shared_ptr<ProductAnalyticsClient>(new ProductAnalyticsClient(std::move(settings)));
    // The client owns the timer, so a strong pointer in the callback would form a cycle and the
    // client would never be destroyed.
    std::weak_ptr<ProductAnalyticsClient> weak = client;
    client->timer_ =
        Timer::repeating(*client->settings_.clock, kAnalyticsFlushInterval, *client->settings_.main, [weak] {
            if (auto living = weak.lock()) living->flush();
        });
    return client;
}

ProductAnalyticsClient::ProductAnalyticsClient(Settings settings)
    : settings_(std::move(settings)), distinctID_(anonymousID()) {
    RIZI_EXPECTS(settings_.transport && settings_.clock && settings_.main);
}

ProductAnalyticsClient::~ProductAnalyticsClient() {
    timer_.cancel();
    sendTask_.cancel();
}

void ProductAnalyticsClient::track(AnalyticsEvent event, const AnalyticsProperties& properties) {
    json::Json eventProperties = json::Json::object();
    for (const auto& [name, value] : properties) eventProperties[name] = valueOf(value);
    std::lock_guard lock(mutex_);
    // Written after the caller's properties, so a caller's "token", "distinct_id", "time" or
    // "$insert_id" is overwritten.
    eventProperties["token"] = settings_.token;
    eventProperties["distinct_id"] = distinctID_;
    // Whole milliseconds: 1700000000 seconds becomes 1700000000000.
    eventProperties["time"] = static_cast<std::int64_t>(settings_.clock->now().unixSeconds() * 1000);
    // Created at queueing, not at sending, so an event sent again keeps its ID and the service can
    // recognize the repeat.
    eventProperties["$insert_id"] = Uuid::random().toString();
    if (queue_.size() >= kMaxQueuedEvents) return;  // the oldest wait; a flood is dropped
    queue_.push_back(json::Json{{"event", displayName(event)}, {"properties", std::move(eventProperties)}});
}

// Events already queued keep the ID they were stamped with.
void ProductAnalyticsClient::identify(const std::string& userID) {
    std::lock_guard lock(mutex_);
    distinctID_ = userID;
}

void ProductAnalyticsClient::reset() {
    std::lock_guard lock(mutex_);
    distinctID_ = anonymousID();
}

std::size_t ProductAnalyticsClient::queuedCount() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

bool ProductAnalyticsClient::isSending() const {
    std::lock_guard lock(mutex_);
    return sending_;
}

void ProductAnalyticsClient::flush() {
    std::vector<json::Json> batch;
    {
        std::lock_guard lock(mutex_);
        if (sending_ || queue_.empty()) return;
        // A backlog of 120 events needs three flushes, of 50, 50 and 20.
        const auto count = std::min(queue_.size(), kMaxEventsPerRequest);
        batch.assign(std::make_move_iterator(queue_.begin()),
                     std::make_move_iterator(queue_.begin() + static_cast<long>(count)));
        queue_.erase(queue_.begin(), queue_.begin() + static_cast<long>(count));
        // Set under the lock that took the batch, so another flush can't slip in before the task
        // starts and replace its handle.
        sending_ = true;
    }
    // Spawned after the lock is released, because send locks the same non-recursive mutex.
    sendTask_ = spawn(*settings_.main, send(std::move(batch)));
}

Task<void> ProductAnalyticsClient::send(std::vector<json::Json> batch) {
    auto self = shared_from_this();
    // The body is made from a copy of the batch, which stays intact in case it has to be queued
    // again.
    http::Request request{.method = "POST",
                          .url = url::appendingPathComponent(settings_.endpoint, "track") + "?ip=0",
                          .headers = {{"Content-Type", "application/json"}, {"Accept", "text/plain"}},
                          .body = json::Json(batch).dump(),
                          .timeout = std::chrono::seconds(30),
                          .replyLimit = kIngestionReplyLimit};
    // No lock is held while waiting, so other threads can go on tracking.
    auto response = co_await settings_.transport->send(std::move(request));
    // A failed request and a status outside 200 to 299 are treated alike.
    const bool taken = response && response->status >= 200 && response->status < 300;
    std::lock_guard lock(mutex_);
    sending_ = false;
    if (!taken) {
        // Sent again with the next batch, ahead of newer events, while there is room.
        const auto room = kMaxQueuedEvents - std::min(kMaxQueuedEvents, queue_.size());
        // With 1980 events waiting there is room for 20, so a failed batch of 50 keeps its oldest
        // 20 and loses the other 30.
        if (batch.size() > room) batch.resize(room);
        queue_.insert(queue_.begin(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
    }
}

std::string analyticsEndpoint() {
    return build::kAnalyticsEndpoint;
}

// The clock and executor are kept as plain pointers, so both must outlive the client.
std::shared_ptr<AnalyticsClient> makeAnalyticsClient(const InfoDictionary& info,
                                                     std::shared_ptr<http::Client> transport, Clock& clock,
                                                     Executor& main) {
    const auto found = info.find(kAnalyticsTokenKey);
    const auto* token = found == info.end() ? nullptr : std::get_if<std::string>(&found->second);
    if (token == nullptr || unicode::trimmingWhitespaceAndNewlines(*token).empty() ||
        token->find("$(") != std::string::npos) {
        return std::make_shared<DisabledAnalyticsClient>();
    }
    return ProductAnalyticsClient::make({.token = *token,
                                         .endpoint = analyticsEndpoint(),
                                         .transport = std::move(transport),
                                         .clock = &clock,
                                         .main = &main});
}

}  // namespace rizi::platform
