// The store's workload on SQLCipher (encrypted pages, key given by PRAGMA key). Built as its
// own program: SQLCipher exports the same symbols as SQLite.
#include <sqlcipher/sqlite3.h>

#include "plain_sqlite_workload.hpp"

int main(int argc, char** argv) {
    bench_workload::registerAll("sqlcipher", "x'000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f'");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
