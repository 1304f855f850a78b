// A device base file of 10,000 stored configurations: reading the directory,
// loading the last entry, one rewrite (replacing the last entry), and the
// peak memory of one change against that of only listing the file.
#include "model/devlib.h"
#include "model/lorin6.h"
#include "bench/basebytes.h"
#include "bench/benchrun.h"
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kCount = 10000;

std::unique_ptr<TDevice> MakeDevice(int I)
{
    // A new Lorin6 configuration: two tactics with their key tables and
    // groups, and the alarm memory.
    return TDevice::CreateNamed(TLorin6Device::StaticClass(), QStringLiteral("device %1").arg(I));
}

// The base file is laid out here directly: storing 10,000 configurations one
// by one would rewrite the file 10,000 times.
const QString &BaseFile()
{
    static QTemporaryDir Dir;
    static const QString Path = [] {
        RegisterModelClasses();
        const QString P = Dir.filePath(QStringLiteral("big.qcf"));
        QByteArray File = BaseHeader();
        for (int I = 0; I < kCount; ++I) {
            std::unique_ptr<TDevice> D = MakeDevice(I);
            TMemBuffer Buf(TreeSize(D.get()));
            SaveTree(D.get(), Buf);
            AppendRecord(File, D->Name().toLatin1(), Buf.Memory(), Buf.Size());
        }
        QFile F(P);
        if (!F.open(QIODevice::WriteOnly) || F.write(File) != File.size())
            std::abort();
        return P;
    }();
    return Path;
}

// Bytes this process has read so far (rchar of /proc/self/io), -1 unknown.
qint64 BytesRead()
{
    QFile F(QStringLiteral("/proc/self/io"));
    if (!F.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    const QByteArray Line = F.readLine();
    return Line.startsWith("rchar:") ? Line.mid(6).trimmed().toLongLong() : -1;
}

void BM_ReadDirectory(benchmark::State &State)
{
    const QString &P = BaseFile();
    for (auto _ : State) {
        TDeviceLibrary Lib(P);
        benchmark::DoNotOptimize(Lib.Count());
        if (Lib.Count() != kCount)
            State.SkipWithError("wrong count");
    }
    State.counters["entries"] = kCount;
    State.counters["file_bytes"] = double(QFile(P).size());
}
BENCHMARK(BM_ReadDirectory)->Unit(benchmark::kMillisecond);

void BM_LoadLastEntry(benchmark::State &State)
{
    TDeviceLibrary Lib(BaseFile());
    const qint64 R0 = BytesRead();
    int64_t N = 0;
    for (auto _ : State) {
        std::unique_ptr<TDevice> D = Lib.LoadDevice(kCount - 1);
        benchmark::DoNotOptimize(D.get());
        ++N;
    }
    const qint64 R1 = BytesRead();
    State.counters["record_bytes"] = Lib.Items(kCount - 1).Size;
    // Includes the ~100 bytes of each look at /proc/self/io itself.
    if (R0 >= 0 && N > 0)
        State.counters["read_bytes_per_load"] = double(R1 - R0) / double(N);
}
BENCHMARK(BM_LoadLastEntry)->Unit(benchmark::kMicrosecond);

void BM_RewriteReplacingLast(benchmark::State &State)
{
    TDeviceLibrary Lib(BaseFile());
    std::unique_ptr<TDevice> D = MakeDevice(kCount - 1);
    for (auto _ : State)
        Lib.StoreDevice(kCount - 1, *D);
    if (Lib.Count() != kCount)
        State.SkipWithError("wrong count");
}
BENCHMARK(BM_RewriteReplacingLast)->Unit(benchmark::kMillisecond);

constexpr const char *kPeakChild = "--peak-child";

// Run as its own program (this one started again): lists the base file at
// Path and, with Change, replaces its last entry; prints the peak resident
// size in KiB. A fresh program starts from nothing of this one's memory,
// which a forked copy would hold already.
int PeakChildMain(const char *Path, bool Change)
{
    try {
        RegisterModelClasses();
        std::unique_ptr<TDevice> D = MakeDevice(kCount - 1);
        TDeviceLibrary Lib(QString::fromLocal8Bit(Path));
        if (Lib.Count() != kCount)
            return 1;
        if (Change)
            Lib.StoreDevice(kCount - 1, *D);
        // The peak of this program's own memory since it started: VmHWM.
        // getrusage's ru_maxrss would also count the starting process's
        // size, which the kernel carries over a fork and an exec.
        QFile Status(QStringLiteral("/proc/self/status"));
        if (!Status.open(QIODevice::ReadOnly))
            return 1;
        for (const QByteArray &Line : Status.readAll().split('\n'))
            if (Line.startsWith("VmHWM:")) {
                std::printf("%ld\n", Line.mid(6).trimmed().split(' ').value(0).toLong());
                return 0;
            }
        return 1;
    } catch (...) {
        return 1;
    }
}

// The peak resident size, in KiB, of such a program; -1 on failure.
long ChildPeakKb(const QString &Path, bool Change)
{
    int Pipe[2];
    if (::pipe(Pipe) != 0)
        return -1;
    const QByteArray P = QFile::encodeName(Path);
    const pid_t Child = ::fork();
    if (Child < 0)
        return -1;
    if (Child == 0) {
        ::close(Pipe[0]);
        ::dup2(Pipe[1], 1);
        ::execl("/proc/self/exe", "bench_devlib", kPeakChild, Change ? "change" : "list", P.constData(),
                static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(Pipe[1]);
    char Buf[64] = {};
    size_t Got = 0;
    for (ssize_t R; Got < sizeof Buf - 1 && (R = ::read(Pipe[0], Buf + Got, sizeof Buf - 1 - Got)) > 0;)
        Got += size_t(R);
    ::close(Pipe[0]);
    int Status = 0;
    if (::waitpid(Child, &Status, 0) != Child || !WIFEXITED(Status) || WEXITSTATUS(Status) != 0 || Got == 0)
        return -1;
    return std::strtol(Buf, nullptr, 10);
}

void BM_ChangePeakMemory(benchmark::State &State)
{
    const QString &P = BaseFile();
    long List = 0;
    long Change = 0;
    long Worst = 0;
    for (auto _ : State) {
        const long L = ChildPeakKb(P, false);
        const long C = ChildPeakKb(P, true);
        if (L < 0 || C < 0) {
            State.SkipWithError("child failed");
            break;
        }
        List = L;
        Change = C;
        Worst = std::max(Worst, C - L);
    }
    State.counters["list_peak_kb"] = double(List);
    State.counters["change_peak_kb"] = double(Change);
    // The largest difference over the iterations; within 1 MB is the goal.
    State.counters["change_minus_list_kb"] = double(Worst);
    State.counters["file_bytes"] = double(QFile(P).size());
}
BENCHMARK(BM_ChangePeakMemory)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int Argc, char **Argv)
{
    if (Argc == 4 && std::strcmp(Argv[1], kPeakChild) == 0)
        return PeakChildMain(Argv[3], std::strcmp(Argv[2], "change") == 0);
    return RunBenchmarks(&Argc, Argv);
}
