/*
 * Answers questions about the sound server's sources and sinks by turning the library's
 * asynchronous requests into blocking calls. A public look-up takes the loop's lock, sends a
 * request with a collector struct on its own stack, and sleeps in `awaitLocked` while the loop's
 * thread runs the `pulseCollect...` callback that fills the struct. The monitor of the default
 * sink takes three such round trips: server names, then the sink, then its monitor source. The
 * `...Locked` helpers expect the lock to be held already, and `open` must have succeeded before a
 * look-up can be made.
 */
#include "audio/pulse_connection.hpp"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/operation.h>

#include <utility>

#include "base/contracts.hpp"

namespace rizi::audio {
namespace {

// Filled on the loop's thread and read by the waiting one; the loop's lock is what keeps the two
// apart.
struct PulseSourceListing {
    std::vector<PulseSource> sources;
    int error = 0;  // the library's error code when the listing failed
};

// Runs once per source with `eol` 0, then once more without a source: positive at the end of the
// list, negative on failure. A list of two sources therefore makes three calls.
void pulseCollectSource(pa_context* context, const pa_source_info* info, int eol, void* userdata) {
    auto* listing = static_cast<PulseSourceListing*>(userdata);
    if (eol < 0) {
        // Read inside the callback, because the context keeps only its latest error and a later
        // request may replace it.
        listing->error = pa_context_errno(context);
        return;
    }
    if (eol > 0 || info == nullptr) return;
    PulseSource source;
    source.index = info->index;
    // The library may pass null for a string, which a std::string cannot be assigned from.
    source.name = info->name ? info->name : "";
    source.description = info->description ? info->description : "";
    source.sampleFormat = info->sample_spec;
    source.channelMap = info->channel_map;
    source.monitorOfSink = info->monitor_of_sink;
    listing->sources.push_back(std::move(source));
}

struct PulseServerAnswer {
    std::string defaultSink;
    std::string defaultSource;
    bool answered = false;
};

// Called once, with a null `info` on failure. `answered` tells that case from a server that
// replied but has no defaults, where both names stay empty.
void pulseCollectServer(pa_context*, const pa_server_info* info, void* userdata) {
    auto* answer = static_cast<PulseServerAnswer*>(userdata);
    if (info == nullptr) return;
    answer->answered = true;
    answer->defaultSink = info->default_sink_name ? info->default_sink_name : "";
    answer->defaultSource = info->default_source_name ? info->default_source_name : "";
}

struct PulseSinkAnswer {
    std::string monitorSource;
    bool found = false;
    int error = 0;
};

// A sink asked for by name gives at most one entry before the closing call, so `found` stays false
// when the server knows no such sink.
void pulseCollectSink(pa_context* context, const pa_sink_info* info, int eol, void* userdata) {
    auto* answer = static_cast<PulseSinkAnswer*>(userdata);
    if (eol < 0) {
        answer->error = pa_context_errno(context);
        return;
    }
    if (eol > 0 || info == nullptr) return;
    answer->found = true;
    answer->monitorSource = info->monitor_source_name ? info->monitor_source_name : "";
}

}  // namespace

PulseConnection::PulseConnection(std::string server)
    : loop_("rizi-sound-capture"), context_(loop_, std::move(server)) {}

PulseConnection::~PulseConnection() {
    RIZI_EXPECTS(users_.load() == 0);
}

// The lock is declared after the connection, so on a failed connect it is released first. The
// connection's destructors then run unlocked, which they need: they take the lock themselves and
// join the loop's thread.
Result<std::unique_ptr<PulseConnection>, std::string> PulseConnection::open(std::string server) {
    std::unique_ptr<PulseConnection> connection(new PulseConnection(std::move(server)));
    if (!connection->loop_.isRunning()) return fail(std::string("The sound server's client thread did not start"));
    MainloopLock lock(connection->loop_);
    auto context = connection->context_.connectLocked();
    if (!context) return fail(std::move(context).error().reason);
    return connection;
}

// Does not reconnect: once the context has left the ready state, the look-ups on this connection
// keep failing and a new one has to be opened.
pa_context* PulseConnection::contextLocked() const {
    pa_context* context = context_.getLocked();
    return context && pa_context_get_state(context) == PA_CONTEXT_READY ? context : nullptr;
}

std::string PulseConnection::lastErrorLocked() const {
    pa_context* context = context_.getLocked();
    return context ? pa_strerror(pa_context_errno(context)) : "no connection";
}

// Must not return while the operation is still running: the callers' collector structs live on
// their stacks, and the library writes to them until then. The state is tested in a loop because
// the loop's signal is shared, so a wake-up may belong to something else.
bool PulseConnection::awaitLocked(pa_operation* operation) {
    // The library returns null when it cannot send a request, so callers pass its result straight
    // in.
    if (operation == nullptr) return false;
    // A finished, failed or cancelled (connection lost) operation wakes the waiter.
    pa_operation_set_state_callback(
        operation, [](pa_operation*, void* loop) { static_cast<PulseMainLoop*>(loop)->signal(); }, &loop_);
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) loop_.waitLocked();
    // Done only means that the reply was handled. A reply that carries an error ends as done too,
    // so callers also look at what their callback stored.
    const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
    pa_operation_set_state_callback(operation, nullptr, nullptr);
    pa_operation_unref(operation);
    return done;
}

Result<PulseConnection::ServerNames, std::string> PulseConnection::serverNamesLocked() {
    pa_context* context = contextLocked();
    if (!context) return fail(std::string("The sound server connection was lost"));
    PulseServerAnswer answer;
    if (!awaitLocked(pa_context_get_server_info(context, &pulseCollectServer, &answer)) || !answer.answered) {
        return fail(lastErrorLocked());
    }
    return ServerNames{std::move(answer.defaultSink), std::move(answer.defaultSource)};
}

// With a name it asks for that source alone, with nullptr for the whole list. For a name the
// server doesn't know, the callback stores PA_ERR_NOENTITY, the operation still ends as done, and
// the result is an empty vector; the same code on a full listing is a failure.
Result<std::vector<PulseSource>, std::string> PulseConnection::sourcesLocked(const char* name) {
    pa_context* context = contextLocked();
    if (!context) return fail(std::string("The sound server connection was lost"));
    PulseSourceListing listing;
    pa_operation* operation = name ? pa_context_get_source_info_by_name(context, name, &pulseCollectSource, &listing)
                                   : pa_context_get_source_info_list(context, &pulseCollectSource, &listing);
    if (!awaitLocked(operation)) return fail(lastErrorLocked());
    // Asked by name, a source that is not there is an answer, not a failure.
    if (listing.error != 0 && !(name && listing.error == PA_ERR_NOENTITY))
        return fail(std::string(pa_strerror(listing.error)));
    return std::move(listing.sources);
}

Result<std::vector<PulseSource>, std::string> PulseConnection::inputSources() {
    // Checked before locking: only the loop's thread can deliver the answer, so waiting on that
    // thread would never end.
    RIZI_EXPECTS(!loop_.isLoopThread());
    MainloopLock lock(loop_);
    auto sources = sourcesLocked(nullptr);
    if (!sources) return sources;
    // A source that monitors sink 0 is removed as well, since 0 is a valid index and only
    // PA_INVALID_INDEX means that it monitors none.
    std::erase_if(*sources, [](const PulseSource& source) { return source.isMonitor(); });
    return sources;
}

Result<std::optional<PulseSource>, std::string> PulseConnection::findInputSource(std::string_view name) {
    RIZI_EXPECTS(!loop_.isLoopThread());
    MainloopLock lock(loop_);
    // The library needs a null-terminated string, which a string_view does not promise.
    const std::string wanted(name);
    auto sources = sourcesLocked(wanted.c_str());
    if (!sources) return fail(std::move(sources).error());
    for (auto& source : *sources) {
        // The name is compared again because the server also resolves aliases: "@DEFAULT_SOURCE@"
        // comes back as a source with another name, and counts as not found here.
        if (!source.isMonitor() && source.name == wanted) return std::optional<PulseSource>(std::move(source));
    }
    return std::optional<PulseSource>();
}

Result<std::optional<PulseSource>, std::string> PulseConnection::defaultSource() {
    RIZI_EXPECTS(!loop_.isLoopThread());
    MainloopLock lock(loop_);
    auto names = serverNamesLocked();
    if (!names) return fail(std::move(names).error());
    if (names->defaultSource.empty()) return std::optional<PulseSource>();
    auto sources = sourcesLocked(names->defaultSource.c_str());
    if (!sources) return fail(std::move(sources).error());
    // The default may have gone between the two requests, or its name may match no source; both
    // give none instead of an error.
    if (sources->empty()) return std::optional<PulseSource>();
    return std::optional<PulseSource>(std::move(sources->front()));
}

Result<PulseSource, std::string> PulseConnection::defaultSinkMonitor() {
    RIZI_EXPECTS(!loop_.isLoopThread());
    MainloopLock lock(loop_);
    auto names = serverNamesLocked();
    if (!names) return fail(std::move(names).error());
    if (names->defaultSink.empty()) return fail(std::string("The sound server has no default output"));
    // Fetched afresh, because waiting for the names let go of the lock and the connection may have
    // broken meanwhile.
    pa_context* context = contextLocked();
    if (!context) return fail(std::string("The sound server connection was lost"));
    PulseSinkAnswer sink;
    if (!awaitLocked(pa_context_get_sink_info_by_name(context, names->defaultSink.c_str(), &pulseCollectSink, &sink))) {
        return fail(lastErrorLocked());
    }
    if (!sink.found || sink.monitorSource.empty()) {
        return fail(std::string("The default output has no monitor source"));
    }
    auto sources = sourcesLocked(sink.monitorSource.c_str());
    if (!sources) return fail(std::move(sources).error());
    // An empty list means that the monitor disappeared after the sink was looked up. Unlike
    // `defaultSource`, this look-up has no "none" result, so it fails.
    if (sources->empty()) return fail(std::string("The default output has no monitor source"));
    return std::move(sources->front());
}

Result<std::string, std::string> PulseConnection::defaultSinkName() {
    RIZI_EXPECTS(!loop_.isLoopThread());
    MainloopLock lock(loop_);
    auto names = serverNamesLocked();
    if (!names) return fail(std::move(names).error());
    return std::move(names->defaultSink);
}

bool isSoundServerReachable(const std::string& server) {
    // Makes a full connection and drops it again before returning, so it blocks as long as
    // connecting does.
    return PulseConnection::open(server).hasValue();
}

}  // namespace rizi::audio
