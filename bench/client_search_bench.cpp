// The clients screen's list over 10,000 clients: keeping the clients whose names contain both
// words of a search ("ann s", accent- and case-insensitive) and ordering them by name in the
// locale's collation with numbers by value (`matchingClients/10000/twoWords`, `found` the clients
// kept), and ordering all of them for an empty search (`matchingClients/10000/all`). Names are
// first and last names, a fifth with accents, a tenth with a number. The aim is under 16 ms.
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "base/uuid.hpp"
#include "clients/client_names.hpp"
#include "model/folder.hpp"

namespace {

using namespace rizi;

constexpr int kClientSearchBenchCount = 10000;

std::vector<std::shared_ptr<model::Folder>> clientSearchBenchClients() {
    static constexpr std::array<const char*, 20> kFirst = {
        "Mary Ann",   "Jos\u00E9",   "Annabel", "Zo\u00EB", "Bj\u00F6rn", "Li",     "Hannah",
        "Ren\u00E9e", "Oskar",       "Sanna",   "Aino",     "Chlo\u00E9", "Dmitri", "Joanna",
        "Pedro",      "\u00C9lodie", "Kwame",   "Yuki",     "Ann",        "Ingrid"};
    static constexpr std::array<const char*, 25> kLast = {
        "Smith",    "N\u00FA\u00F1ez", "Lee",     "Svensson",  "M\u00FCller", "Santos",     "Okafor",  "Dubois",
        "Nakamura", "Kowalski",        "Schmidt", "Andersson", "Garc\u00EDa", "Rossi",      "O'Brien", "Haddad",
        "Novak",    "Jansen",          "Lefevre", "Petrov",    "Sousa",       "Fitzgerald", "Kim",     "Ivanova",
        "Brown"};
    std::vector<std::shared_ptr<model::Folder>> clients;
    clients.reserve(kClientSearchBenchCount);
    for (int i = 0; i < kClientSearchBenchCount; ++i) {
        std::string name = std::string(kFirst[(i * 7) % kFirst.size()]) + " " + kLast[(i * 13) % kLast.size()];
        if (i % 10 == 0) name += " " + std::to_string(i % 97);
        auto client = std::make_shared<model::Folder>();
        client->setId(Uuid::random());
        client->setName(std::move(name));
        clients.push_back(std::move(client));
    }
    return clients;
}

void matchingClientsTwoWordsBench(benchmark::State& state) {
    const auto clients = clientSearchBenchClients();
    std::size_t found = 0;
    for (auto _ : state) {
        const auto matching = clients::matchingClients(clients, "ann s", "en_US");
        found = matching.size();
        benchmark::DoNotOptimize(matching.data());
    }
    state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(matchingClientsTwoWordsBench)->Name("matchingClients/10000/twoWords")->Unit(benchmark::kMillisecond);

void matchingClientsAllBench(benchmark::State& state) {
    const auto clients = clientSearchBenchClients();
    for (auto _ : state) {
        const auto matching = clients::matchingClients(clients, "", "en_US");
        benchmark::DoNotOptimize(matching.data());
    }
}
BENCHMARK(matchingClientsAllBench)->Name("matchingClients/10000/all")->Unit(benchmark::kMillisecond);

}  // namespace
