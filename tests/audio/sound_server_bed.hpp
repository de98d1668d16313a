#pragma once

// The private sound server of tests/support/with_pulseaudio.sh, as the audio tests use it:
// the names of its devices, pactl, the interruptions it can make while a capture records, and a
// wait on the capture streams' wake-ups. Tests of the
// bed name their suite "...OnSoundServer", which CTest's audio_on_sound_server runs inside the
// bed; anywhere else they skip.

#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "support/shell.hpp"

namespace rizi::testing {

// The bed's name for `variable` (RIZI_TEST_MICROPHONE, ...), or empty outside the bed.
inline std::string soundBedName(const char* variable) {
    const char* value = std::getenv(variable);
    return value ? value : "";
}

inline bool insideSoundBed() {
    return !soundBedName("RIZI_TEST_SOUND_SINK").empty() && !soundBedName("RIZI_TEST_MICROPHONE").empty();
}

// Runs "pactl <arguments>" against the bed; its standard output.
inline ShellOutput pactl(const std::string& arguments) {
    return runShell("pactl " + arguments + " 2>&1");
}

// Interruptions the sound server can make while a capture records; each waits `length` and puts
// the bed back. The failure's words, or empty.
//
// The room's sink suspended: the microphone, remapped from its monitor, stops delivering
// without a notice to its record streams (it stays running), then resumes where the room is.
inline std::string suspendRoomFor(std::chrono::milliseconds length) {
    const std::string room = soundBedName("RIZI_TEST_ROOM_SINK");
    if (const auto out = pactl("suspend-sink " + room + " 1"); out.exitCode != 0) return out.text;
    std::this_thread::sleep_for(length);
    const auto out = pactl("suspend-sink " + room + " 0");
    return out.exitCode == 0 ? std::string() : out.text;
}

// The whole server stopped (as a machine too busy to run it): nothing arrives, then every sink
// renders what it owes at once and every source delivers its backlog together.
inline std::string stallServerFor(std::chrono::milliseconds length) {
    const char* daemon = std::getenv("RIZI_TEST_SOUND_SERVER_PID");
    if (daemon == nullptr) return "the bed names no server";
    const auto server = static_cast<pid_t>(std::atoi(daemon));
    if (::kill(server, SIGSTOP) != 0) return "the server could not be stopped";
    std::this_thread::sleep_for(length);
    return ::kill(server, SIGCONT) == 0 ? std::string() : "the server could not be continued";
}

// How many record streams the program has open on the bed now (the bed's remapped microphone
// keeps one of its own, which is not counted).
inline int programRecordStreams() {
    const std::string listing = pactl("list source-outputs").text;
    const std::string mark = "application.name = \"Rizi Divirur\"";
    int count = 0;
    for (auto at = listing.find(mark); at != std::string::npos; at = listing.find(mark, at + 1)) ++count;
    return count;
}

// Counts the wake-ups a stream's callbacks give (from the library's thread) and lets a test
// wait for a condition after each, up to a deadline. No fixed sleeps.
class WakeCounter final {
public:
    std::function<void()> wake() {
        return [this] {
            {
                std::lock_guard lock(mutex_);
                ++count_;
            }
            changed_.notify_all();
        };
    }
    // Checks `done` now and after every wake-up (and every 50 ms, for state kept elsewhere);
    // false when `within` passed first.
    bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds within = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + within;
        std::unique_lock lock(mutex_);
        for (;;) {
            lock.unlock();
            if (done()) return true;
            lock.lock();
            if (std::chrono::steady_clock::now() >= deadline) return false;
            const auto seen = count_;
            changed_.wait_until(lock,
                                std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(50)),
                                [&] { return count_ != seen; });
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    unsigned long count_ = 0;
};

}  // namespace rizi::testing
