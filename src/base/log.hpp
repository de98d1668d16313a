#pragma once

// Structured logging: one event is one line of name=value pairs, e.g.
//   category=EncryptedNotebook level=error message="Local persistence failure" operation=save os=28
// Lines go to standard error; when standard error is the systemd journal, each line starts with
// the journal's "<N>" priority prefix. Values that could break a line are quoted and escaped.
// Anything secret is wrapped in Secret<T>, which every printing path shows as "<redacted>".

#include <sys/types.h>

#include <concepts>
#include <functional>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace rizi::log {

enum class Level { debug, info, notice, warning, error, fault };

inline constexpr std::string_view kRedacted = "<redacted>";

// A value that must never reach a log or a printout. Reading it takes an explicit reveal().
template <class T>
class Secret final {
public:
    explicit Secret(T value) : value_(std::move(value)) {}

    [[nodiscard]] const T& reveal() const { return value_; }

    friend std::ostream& operator<<(std::ostream& out, const Secret&) { return out << kRedacted; }

private:
    T value_;
};

struct Field {
    std::string name;
    std::string value;
};

[[nodiscard]] Field field(std::string_view name, std::string_view value);
// Without this a string literal would pick the bool overload.
[[nodiscard]] Field field(std::string_view name, const char* value);
[[nodiscard]] Field field(std::string_view name, double value);

template <class T>
requires std::same_as<T, bool>
[[nodiscard]] Field field(std::string_view name, T value) {
    return Field{std::string(name), value ? "true" : "false"};
}

template <std::integral T>
requires(!std::same_as<T, bool> && !std::same_as<T, char>) [[nodiscard]] Field field(std::string_view name, T value) {
    return Field{std::string(name), std::to_string(value)};
}

template <class T>
[[nodiscard]] Field field(std::string_view name, const Secret<T>&) {
    return Field{std::string(name), std::string(kRedacted)};
}

[[nodiscard]] std::string_view levelName(Level level);
[[nodiscard]] int syslogPriority(Level level);  // debug 7 ... fault 2

// The level named by RIZI_LOG_LEVEL ("debug", "warning", ...); info when unset or unknown.
[[nodiscard]] Level levelFromEnvironment(const char* value);

// Events below the minimum are dropped before they are formatted. Starts from RIZI_LOG_LEVEL.
void setMinimumLevel(Level level);
[[nodiscard]] Level minimumLevel();
[[nodiscard]] bool isEnabled(Level level);

// The line for one event, without a priority prefix or newline.
[[nodiscard]] std::string formatLine(Level level, std::string_view category, std::string_view message,
                                     std::initializer_list<Field> fields);

// True when JOURNAL_STREAM ("<device>:<inode>") names the given stream: then the journal reads
// the "<N>" prefix as the line's priority.
[[nodiscard]] bool streamIsJournal(const char* journalStreamEnv, dev_t device, ino_t inode);

// Writes one event if its level is enabled. Safe to call from any thread.
void write(Level level, std::string_view category, std::string_view message, std::initializer_list<Field> fields = {});

inline void debug(std::string_view category, std::string_view message, std::initializer_list<Field> fields = {}) {
    write(Level::debug, category, message, fields);
}
inline void info(std::string_view category, std::string_view message, std::initializer_list<Field> fields = {}) {
    write(Level::info, category, message, fields);
}
inline void notice(std::string_view category, std::string_view message, std::initializer_list<Field> fields = {}) {
    write(Level::notice, category, message, fields);
}
inline void warning(std::string_view category, std::string_view message, std::initializer_list<Field> fields = {}) {
    write(Level::warning, category, message, fields);
}
inline void error(std::string_view category, std::string_view message, std::initializer_list<Field> fields = {}) {
    write(Level::error, category, message, fields);
}
inline void fault(std::string_view category, std::string_view message, std::initializer_list<Field> fields = {}) {
    write(Level::fault, category, message, fields);
}

// Receives each formatted line (no prefix, no newline) under the logger's lock, so it must not
// log itself. An empty sink restores standard error. Returns the sink it replaced.
using Sink = std::function<void(Level level, std::string_view line)>;
Sink setSinkForTesting(Sink sink);

}  // namespace rizi::log
