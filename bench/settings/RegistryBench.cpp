/*
 * Times, with Google Benchmark, how long it takes to load and save a handful of settings through
 * TRegistry and to reopen the store's file. Each benchmark function begins by making a
 * TemporaryStore, which points XDG_CONFIG_HOME at a new folder and closes the shared store, so
 * that the next registry use opens a file there. That order has to stay: a TRegistry used earlier
 * would work on another store. The variable and the shared store belong to the whole process, so
 * these functions must not run side by side in threads.
 */
#include "settings/RegistryStore.h"
#include "settings/RegistryTransaction.h"
#include "settings/TRegistry.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using quavero::settings::RegistryStore;
using quavero::settings::RegistryTransaction;

namespace {

const QString settingsKey = QStringLiteral("SOFTWARE\\Vellumar Inc.\\Quavero");

// A store of its own in a temporary folder, so that the user's store is never touched.
class TemporaryStore {
public:
    TemporaryStore() {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder_.path()));
        RegistryStore::closeShared();
    }
    // The body runs before folder_ is destroyed, so the store is closed before its directory is
    // removed.
    ~TemporaryStore() { RegistryStore::closeShared(); }
    TemporaryStore(const TemporaryStore&) = delete;
    TemporaryStore& operator=(const TemporaryStore&) = delete;

private:
    QTemporaryDir folder_;
};

// What the main window writes when it closes.
void saveSettings(TRegistry& registry, int round) {
    registry.WriteBool("AutoRewind", true);
    // Repeat and WindowLeft change with the round, so consecutive saves differ: round 1 writes
    // false and 1, round 2 writes true and 2.
    registry.WriteBool("Repeat", round % 2 == 0);
    registry.WriteString("LastFolder", "/home/listener/Music/Songs");
    registry.WriteInteger("Volume", 80);
    registry.WriteInteger("WindowLeft", round);
}

void typicalLoad(benchmark::State& state) {
    TemporaryStore store;
    TRegistry seed;
    seed.SetRootKey(HKEY_LOCAL_MACHINE);
    seed.OpenKey(settingsKey, true);
    saveSettings(seed, 1);
    seed.CloseKey();

    for (auto _ : state) {
        TRegistry registry;
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        // With false a missing key is an error instead of being created, so the reads cannot
        // silently measure an empty key.
        if (!registry.OpenKey(settingsKey, false)) {
            state.SkipWithError("the settings key is missing");
            break;
        }
        benchmark::DoNotOptimize(registry.ReadBool("AutoRewind"));
        benchmark::DoNotOptimize(registry.ReadBool("Repeat"));
        benchmark::DoNotOptimize(registry.ReadString("LastFolder"));
        benchmark::DoNotOptimize(registry.ReadInteger("Volume"));
        benchmark::DoNotOptimize(registry.ReadInteger("WindowLeft"));
        registry.CloseKey();
    }
}

// Five writes, each its own durable transaction, as the program makes them.
void typicalSave(benchmark::State& state) {
    TemporaryStore store;
    int round = 0;
    for (auto _ : state) {
        TRegistry registry;
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        if (!registry.OpenKey(settingsKey, true)) {
            state.SkipWithError("the settings key cannot be opened");
            break;
        }
        saveSettings(registry, ++round);
        registry.CloseKey();
    }
}

// The same five writes made durable together, for comparison.
void typicalSaveInOneTransaction(benchmark::State& state) {
    TemporaryStore store;
    int round = 0;
    for (auto _ : state) {
        RegistryTransaction transaction;
        TRegistry registry;
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        if (!registry.OpenKey(settingsKey, true)) {
            state.SkipWithError("the settings key cannot be opened");
            break;
        }
        saveSettings(registry, ++round);
        registry.CloseKey();
        transaction.commit();
    }
}

// What the first registry use of a process pays: opening and checking the file.
void openExistingStore(benchmark::State& state) {
    TemporaryStore store;
    // Makes the file beforehand, so that the loop reopens an existing store.
    TRegistry().CreateKey(settingsKey);
    for (auto _ : state) {
        // Closing is inside the timed loop, so the figure includes it.
        RegistryStore::closeShared();
        benchmark::DoNotOptimize(RegistryStore::shared());
    }
}

} // namespace

BENCHMARK(typicalLoad)->Unit(benchmark::kMicrosecond)->Repetitions(20)->ReportAggregatesOnly(true);
BENCHMARK(typicalSave)->Unit(benchmark::kMicrosecond)->Repetitions(20)->ReportAggregatesOnly(true);
BENCHMARK(typicalSaveInOneTransaction)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(20)
    ->ReportAggregatesOnly(true);
BENCHMARK(openExistingStore)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(20)
    ->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
