/*
 * Turns a level, a category, a message and fields into one line of name=value pairs and delivers
 * it to a sink or to standard error. A call first passes the level check, is then formatted
 * without a lock, and is delivered under one mutex, so threads do not mix their lines. Names are
 * reduced to a small character set and values are quoted and escaped where needed, so a newline in
 * the input cannot split a record. The minimum level is an atomic that starts from the environment
 * and can be changed at run time.
 */
#include "base/log.hpp"

#include "base/enum_table.hpp"
#include "base/unicode.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <mutex>

namespace rizi::log {
namespace {

constexpr auto kLevelNames = enumTable<Level>({
    {Level::debug, "debug"},
    {Level::info, "info"},
    {Level::notice, "notice"},
    {Level::warning, "warning"},
    {Level::error, "error"},
    {Level::fault, "fault"},
});

// Takes an unsigned char because UTF-8 bytes from 0x80 up would be negative in a signed char and
// pass for controls.
bool isControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

// Must find whatever appendValue would escape, since a value that needs no quotes is copied there
// unchanged. An empty value is quoted so that its pair does not end at the equals sign.
bool needsQuotes(std::string_view value) {
    if (value.empty()) {
        return true;
    }
    for (std::size_t i = 0; i < value.size();) {
        const auto c = static_cast<unsigned char>(value[i]);
        if (c == ' ' || c == '"' || c == '=' || c == '\\' || isControl(c)) {
            return true;
        }
        if (c < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = unicode::wellFormedSequenceLength(value, i);
        if (length == 0) {
            return true;
        }
        // Steps over the whole sequence, so its continuation bytes are not tested as the start of
        // another.
        i += length;
    }
    return false;
}

// The high four bits give the first digit and the low four the second: 0x1B is written as \x1b.
void appendHexEscape(std::string& out, unsigned char c) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 0x0F];
}

void appendValue(std::string& out, std::string_view value) {
    if (!needsQuotes(value)) {
        out += value;
        return;
    }
    out += '"';
    for (std::size_t i = 0; i < value.size();) {
        const auto c = static_cast<unsigned char>(value[i]);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (isControl(c)) {
                    appendHexEscape(out, c);
                } else if (c >= 0x80) {
                    const std::size_t length = unicode::wellFormedSequenceLength(value, i);
                    // Only the one bad byte is escaped and the scan resumes at the next, so valid
                    // text after it survives.
                    if (length == 0) {
                        appendHexEscape(out, c);
                    } else {
                        out.append(value.substr(i, length));
                        i += length;
                        // The index is already past the sequence, so this skips the shared
                        // increment below.
                        continue;
                    }
                } else {
                    out += static_cast<char>(c);
                }
        }
        ++i;
    }
    out += '"';
}

// Names come from code, but a bad one must still not break the line or fake another field.
void appendName(std::string& out, std::string_view name) {
    if (name.empty()) {
        out += '_';
        return;
    }
    for (const char c : name) {
        // Works byte by byte, so a letter of two UTF-8 bytes becomes two underscores.
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                          c == '-' || c == '.';
        out += safe ? c : '_';
    }
}

void appendPair(std::string& out, std::string_view name, std::string_view value) {
    if (!out.empty()) {
        out += ' ';
    }
    appendName(out, name);
    out += '=';
    appendValue(out, value);
}

// The environment is read once, on first use; later changes to the variable have no effect, while
// setMinimumLevel does.
std::atomic<Level>& minimumLevelStorage() {
    static std::atomic<Level> level{levelFromEnvironment(std::getenv("RIZI_LOG_LEVEL"))};
    return level;
}

void writeToStandardError(Level level, std::string_view line) {
    // Decided once, at the first line written here, so redirecting standard error afterwards does
    // not change the prefix.
    static const bool journal = [] {
        struct stat status {};
        return ::fstat(STDERR_FILENO, &status) == 0 &&
               streamIsJournal(std::getenv("JOURNAL_STREAM"), status.st_dev, status.st_ino);
    }();
    std::string out;
    // Room for the three characters of the priority prefix and the newline.
    out.reserve(line.size() + 4);
    if (journal) {
        out += '<';
        // One character is enough because priorities run from 2 to 7; an error line starts with
        // <3>.
        out += static_cast<char>('0' + syslogPriority(level));
        out += '>';
    }
    out += line;
    out += '\n';
    // One write per line, so lines from other processes sharing the stream do not interleave.
    std::size_t written = 0;
    // A write may take only part of the line, so the loop goes on from the first byte not yet
    // written. An interrupted call is repeated; another failure drops the rest.
    while (written < out.size()) {
        const ssize_t count = ::write(STDERR_FILENO, out.data() + written, out.size() - written);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return;  // nowhere left to report it
        }
        written += static_cast<std::size_t>(count);
    }
}

// The mutex guards both the sink and the delivery of a line.
struct Output {
    std::mutex mutex;
    Sink sink;
};

Output& output() {
    static Output instance;
    return instance;
}

}  // namespace

Field field(std::string_view name, std::string_view value) {
    return Field{std::string(name), std::string(value)};
}

Field field(std::string_view name, const char* value) {
    // A string_view cannot be built from a null pointer, so null gets a visible text instead.
    return field(name, value == nullptr ? std::string_view("(null)") : std::string_view(value));
}

Field field(std::string_view name, double value) {
    std::array<char, 32> buffer{};
    // Gives the shortest text that reads back as the same double, whatever the locale: 0.1 stays
    // 0.1.
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return Field{std::string(name), error == std::errc() ? std::string(buffer.data(), end) : std::string("?")};
}

std::string_view levelName(Level level) {
    return kLevelNames.toRaw(level);
}

// Syslog counts downwards, so a more severe level has a smaller number, the reverse of the order
// isEnabled relies on.
int syslogPriority(Level level) {
    switch (level) {
        case Level::debug:
            return 7;
        case Level::info:
            return 6;
        case Level::notice:
            return 5;
        case Level::warning:
            return 4;
        case Level::error:
            return 3;
        case Level::fault:
            return 2;
    }
    // Reached only by a value outside the enumerators, which is ranked with fault.
    return 2;
}

Level levelFromEnvironment(const char* value) {
    if (value == nullptr) {
        return Level::info;
    }
    return kLevelNames.fromRaw(value).value_or(Level::info);
}

void setMinimumLevel(Level level) {
    // Relaxed order is enough because the level guards no other data; another thread may go by the
    // old level for a moment.
    minimumLevelStorage().store(level, std::memory_order_relaxed);
}

Level minimumLevel() {
    return minimumLevelStorage().load(std::memory_order_relaxed);
}

bool isEnabled(Level level) {
    return level >= minimumLevel();
}

// The three fixed pairs come first, then the fields in the order given, as in: category=net
// level=info message="got reply" bytes=12. Repeated names are not merged.
std::string formatLine(Level level, std::string_view category, std::string_view message,
                       std::initializer_list<Field> fields) {
    std::string line;
    line.reserve(64 + message.size());
    appendPair(line, "category", category);
    appendPair(line, "level", levelName(level));
    appendPair(line, "message", message);
    for (const Field& item : fields) {
        appendPair(line, item.name, item.value);
    }
    return line;
}

// The variable holds device:inode, so "8:1234" matches only a stream with device 8 and inode 1234.
// Its presence alone proves nothing, since a child process inherits it even when its standard
// error goes elsewhere.
bool streamIsJournal(const char* journalStreamEnv, dev_t device, ino_t inode) {
    if (journalStreamEnv == nullptr) {
        return false;
    }
    const std::string_view text(journalStreamEnv);
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) {
        return false;
    }
    // Both numbers must be plain decimal filling their part; from_chars takes no sign or space.
    const auto parse = [](std::string_view part, unsigned long long& out) {
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), out);
        return !part.empty() && error == std::errc() && end == part.data() + part.size();
    };
    unsigned long long streamDevice = 0;
    unsigned long long streamInode = 0;
    return parse(text.substr(0, colon), streamDevice) && parse(text.substr(colon + 1), streamInode) &&
           streamDevice == static_cast<unsigned long long>(device) &&
           streamInode == static_cast<unsigned long long>(inode);
}

void write(Level level, std::string_view category, std::string_view message, std::initializer_list<Field> fields) {
    if (!isEnabled(level)) {
        return;
    }
    // Formatted before the lock is taken, so other threads wait only for the delivery.
    const std::string line = formatLine(level, category, message, fields);
    Output& out = output();
    const std::lock_guard lock(out.mutex);
    if (out.sink) {
        // Runs with the mutex held, so a sink must not log or replace the sink itself.
        out.sink(level, line);
    } else {
        writeToStandardError(level, line);
    }
}

Sink setSinkForTesting(Sink sink) {
    Output& out = output();
    const std::lock_guard lock(out.mutex);
    // Returns the previous sink so that a test can put it back; an empty one restores standard
    // error.
    return std::exchange(out.sink, std::move(sink));
}

}  // namespace rizi::log
