// The store's workloads on SQLCipher (encrypted pages, key given by PRAGMA key): the one of
// rizi_store_bench and the year of practice of rizi_notebook_year_bench. Built as its own
// program: SQLCipher exports the same symbols as SQLite.
#include <sqlcipher/sqlite3.h>

#include "year_sqlite_workload.hpp"

int main(int argc, char** argv) {
    const char* key = "x'000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f'";
    bench_workload::registerAll("sqlcipher", key);
    bench_workload::year::registerYear("sqlcipher", key);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
