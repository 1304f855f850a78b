// Start of the configurator: from the registration that main runs first to
// the main window shown on the screen.
#include "configurator/lorin.h"
#include "configurator/mainform.h"
#include "configurator/registerall.h"
#include <QApplication>
#include <QTemporaryDir>
#include <QWindow>
#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {
int gArgc = 1;
char gArg0[] = "bench_configurator_start";
char *gArgv[] = {gArg0, nullptr};

// Spins the event loop until the window is on the screen.
void WaitShown(QWidget &W)
{
    while (!(W.windowHandle() && W.windowHandle()->isExposed()))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// As main does it: registration, the application object, the main window
// shown. The first start of the process pays for fonts and plugins.
void BM_ConfiguratorColdStart(benchmark::State &State)
{
    for (auto _ : State) {
        registerAll();
        QApplication App(gArgc, gArgv);
        {
            auto Form = CreateLorinMainWindow();
            Form->show();
            WaitShown(*Form);
            State.PauseTiming();
        }
        State.ResumeTiming();
    }
}
BENCHMARK(BM_ConfiguratorColdStart)->Unit(benchmark::kMillisecond)->Iterations(5);

// The main window alone, with the application already running.
void BM_MainWindowShown(benchmark::State &State)
{
    QApplication App(gArgc, gArgv);
    for (auto _ : State) {
        registerAll();
        auto Form = CreateLorinMainWindow();
        Form->show();
        WaitShown(*Form);
        State.PauseTiming();
        Form.reset();
        State.ResumeTiming();
    }
}
BENCHMARK(BM_MainWindowShown)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The window writes its settings when it goes: keep them out of the
    // user's folder.
    QTemporaryDir Xdg;
    setenv("XDG_CONFIG_HOME", Xdg.path().toLocal8Bit().constData(), 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
