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

// The store skips a write that changes nothing, so the loop option and the position change at
// every save, as after a run in which the user moved the window: a save that really writes.
void SaveSet(benchmark::State& state) {
    TForm1* form = window();
    int step = 0;
    for (auto _ : state) {
        form->mnuOptRound->SetChecked(!form->mnuOptRound->Checked());
        form->move(100 + step % 50, 100);
        ++step;
        form->SaveSet();
    }
}
BENCHMARK(SaveSet)->Repetitions(15)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

void SaveSetUnchanged(benchmark::State& state) {
    TForm1* form = window();
    form->SaveSet();
    for (auto _ : state)
        form->SaveSet();
}
BENCHMARK(SaveSetUnchanged)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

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
