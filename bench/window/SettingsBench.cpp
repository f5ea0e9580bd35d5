// The cost of loading and saving the main window's settings: one LoadSet and one SaveSet on the
// real window, against a store in a private configuration folder.
#include "settings/RegistryStore.h"
#include "ui/TApplication.h"
#include "ui/TForm1.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

TForm1* window() {
    static TForm1* form = new TForm1(QStringList{});
    return form;
}

void LoadSet(benchmark::State& state) {
    TForm1* form = window();
    form->SaveSet(); // a normal start: the key holds all five values
    for (auto _ : state)
        form->LoadSet();
}
BENCHMARK(LoadSet)->Repetitions(15)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

void SaveSet(benchmark::State& state) {
    TForm1* form = window();
    for (auto _ : state)
        form->SaveSet();
}
BENCHMARK(SaveSet)->Repetitions(15)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    TApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete window();
    quavero::settings::RegistryStore::closeShared();
    return 0;
}
