// Writes the notebook's encrypted preferences from a process of its own, for the tests that end
// such a process at once (SIGKILL, or _exit right after flushBeforeExit). In a loop it reports
// "written <count>" once each write is on disk.
//   rizi_preferences_writer <account folder> <account> <key file> loop|once

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "base/clock.hpp"
#include "base/files.hpp"
#include "sealing/vault_files.hpp"
#include "store/user_defaults.hpp"
#include "vault/vault_preferences.hpp"

int main(int argc, char** argv) {
    using namespace rizi;
    if (argc != 5) return 2;
    auto keyBytes = files::readFileNoFollow(argv[3]);
    if (!keyBytes) return 2;
    SystemClock clock;
    auto access = std::make_shared<sealing::VaultAccess>(argv[2], *crypto::SymmetricKey::fromBytes(keyBytes.value()),
                                                         clock.now().addingSeconds(3600), clock);
    sealing::mountVault(argv[1], access);
    store::InMemoryUserDefaults nothing;
    // Never destroyed, as the program's shared instance: the process ends around it.
    auto* writer = new vault::VaultPreferences("writer");  // NOLINT: deliberately outlives main
    if (!writer->open(argv[1], argv[2], nothing)) return 3;
    if (std::strcmp(argv[4], "once") == 0) {
        writer->setString("rerurud.profile", "last words");
        if (!writer->flushBeforeExit()) return 4;
        ::_exit(0);
    }
    // One value per write: the preferences may be written out between two setters, so a state
    // spread over two keys could be read back half old, half new without any write being torn.
    for (std::int64_t i = 0;; ++i) {
        writer->setStoredValue(
            vault::PropertyValue(std::to_string(i) + ":" + std::string(1'000 + static_cast<std::size_t>(i), 'x')),
            "payload");
        if (!writer->flushBeforeExit()) return 5;
        std::printf("written %lld\n", static_cast<long long>(i));
        std::fflush(stdout);
    }
}
