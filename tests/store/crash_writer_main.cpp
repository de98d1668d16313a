// Saves one session after another into a notebook and reports each save once it is on disk,
// until it is killed. The crash test kills it at random moments.
//   rizi_crash_writer <notebook folder> <account> <key file>

#include <cstdio>
#include <string>

#include "base/clock.hpp"
#include "base/files.hpp"
#include "model/model_clock.hpp"
#include "model/transcription_session.hpp"
#include "store/encrypted_data_store.hpp"
#include "store/record_database.hpp"

int main(int argc, char** argv) {
    using namespace rizi;
    if (argc != 4) return 2;
    const std::filesystem::path folder = argv[1];
    auto keyBytes = files::readFileNoFollow(argv[3]);
    if (!keyBytes) return 3;
    auto key = crypto::SymmetricKey::fromBytes(keyBytes.value());
    if (!key) return 3;
    SystemClock clock;
    model::setModelClock(&clock);
    auto access =
        std::make_shared<sealing::VaultAccess>(argv[2], std::move(*key), Date::fromReferenceSeconds(4e9), clock);
    const auto file = folder / "clinical.vault";
    const bool fresh = !std::filesystem::exists(file);
    auto container =
        store::makeContainer(store::EncryptedStoreConfiguration::make(model::appSchemaV1(), file, access, fresh));
    if (!container) {
        std::fprintf(stderr, "open: %s\n", container.error().description().c_str());
        return 4;
    }
    model::ModelContext context(container.value());
    auto existing = context.fetch<model::TranscriptionSession>();
    if (!existing) return 5;
    for (std::size_t i = existing->size();; ++i) {
        auto session = std::make_shared<model::TranscriptionSession>();
        session->setId(Uuid::random());
        session->setOwnerUserID(std::string(argv[2]));
        session->setCustomName(std::to_string(i));
        context.insert(session);
        if (auto saved = context.save(); !saved) {  // a new store writes synchronously
            std::fprintf(stderr, "save: %s\n", saved.error().description.c_str());
            return 6;
        }
        std::printf("committed %zu\n", i);
        std::fflush(stdout);
    }
}
