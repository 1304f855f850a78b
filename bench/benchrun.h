#pragma once
// The end of a benchmark program's own main, as BENCHMARK_MAIN() does it for
// the others: options read, an unknown one refused, the benchmarks run; and
// what the programs that show a window need before it.
#include <benchmark/benchmark.h>
#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <cstdlib>
#include <string>
#include <vector>

inline int RunBenchmarks(int *Argc, char **Argv)
{
    benchmark::Initialize(Argc, Argv);
    if (benchmark::ReportUnrecognizedArguments(*Argc, Argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Windows are drawn offscreen unless a platform is named.
inline void UseOffscreenWindows()
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

// The configurator reads and writes its settings: they are kept in Xdg, out
// of the user's folder.
inline void KeepSettingsIn(const QTemporaryDir &Xdg)
{
    setenv("XDG_CONFIG_HOME", Xdg.path().toLocal8Bit().constData(), 1);
}

// The program's arguments for a program that moves to another current
// folder before its benchmarks run: Google Benchmark opens its
// --benchmark_out file only then, so a relative name is made absolute here
// against the folder the program was started in.
class TBenchArgs {
public:
    TBenchArgs(int Argc, char **Argv)
    {
        const QString Prefix = QStringLiteral("--benchmark_out=");
        for (int I = 0; I < Argc; ++I) {
            const QString A = QString::fromLocal8Bit(Argv[I]);
            if (I > 0 && A.startsWith(Prefix) && A.size() > Prefix.size())
                FArgs.push_back(
                    (Prefix + QDir::current().absoluteFilePath(A.mid(Prefix.size()))).toLocal8Bit().toStdString());
            else
                FArgs.push_back(Argv[I]);
        }
        for (std::string &A : FArgs)
            FPtrs.push_back(A.data());
        FPtrs.push_back(nullptr);
        Count = int(FArgs.size());
    }
    TBenchArgs(const TBenchArgs &) = delete;
    TBenchArgs &operator=(const TBenchArgs &) = delete;
    char **Values() { return FPtrs.data(); }
    int Count = 0;

private:
    std::vector<std::string> FArgs;
    std::vector<char *> FPtrs;
};

// The scanner keeps its logs in the current folder: for the life of the
// object that is a fresh temporary folder, removed afterwards, and the
// program's own folder is current again before it goes.
class TLogFolder {
public:
    TLogFolder() : FOld(QDir::currentPath()) { QDir::setCurrent(FDir.path()); }
    ~TLogFolder() { QDir::setCurrent(FOld); }
    TLogFolder(const TLogFolder &) = delete;
    TLogFolder &operator=(const TLogFolder &) = delete;

private:
    QTemporaryDir FDir;
    QString FOld;
};
