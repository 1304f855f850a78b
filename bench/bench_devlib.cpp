// A device base file of 10,000 stored configurations: reading the directory,
// loading the last entry, one rewrite (replacing the last entry), and the
// peak memory of one change against that of only listing the file.
#include "model/devlib.h"
#include "model/lorin6.h"
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstring>
#include <sys/resource.h>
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

uint16_t Sum16(const uint8_t *P, qsizetype N)
{
    uint32_t S = 0;
    for (qsizetype I = 0; I < N; ++I)
        S += P[I];
    return uint16_t(S);
}

// The base file is laid out here directly: storing 10,000 configurations one
// by one would rewrite the file 10,000 times.
const QString &BaseFile()
{
    static QTemporaryDir Dir;
    static const QString Path = [] {
        RegisterModelClasses();
        const QString P = Dir.filePath(QStringLiteral("big.qcf"));
        QByteArray File("QCFF\x04\x00", 6);
        for (int I = 0; I < kCount; ++I) {
            std::unique_ptr<TDevice> D = MakeDevice(I);
            TMemBuffer Buf(TreeSize(D.get()));
            SaveTree(D.get(), Buf);
            uint8_t E[100] = {};
            const QByteArray Name = D->Name().toLatin1();
            std::memcpy(E, Name.constData(), size_t(Name.size()));
            PokeWord(E + 92, Sum16(Buf.Memory(), Buf.Size()));
            PokeDWord(E + 94, uint32_t(Buf.Size()));
            PokeWord(E + 98, Sum16(E, 98));
            File.append(reinterpret_cast<const char *>(E), 100);
            File.append(reinterpret_cast<const char *>(Buf.Memory()), Buf.Size());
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

// The peak resident size, in KiB, of a child process that lists the base
// file and, with Change, replaces its last entry; -1 on failure. Both kinds
// of child start from the same copy of this process, so their difference is
// what the change itself holds at its peak.
long ChildPeakKb(const QString &Path, const TDevice &Device, bool Change)
{
    int Pipe[2];
    if (::pipe(Pipe) != 0)
        return -1;
    const pid_t Child = ::fork();
    if (Child < 0)
        return -1;
    if (Child == 0) {
        ::close(Pipe[0]);
        long Kb = -1;
        try {
            TDeviceLibrary Lib(Path);
            if (Lib.Count() == kCount) {
                if (Change)
                    Lib.StoreDevice(kCount - 1, Device);
                struct rusage U {};
                if (::getrusage(RUSAGE_SELF, &U) == 0)
                    Kb = U.ru_maxrss;
            }
        } catch (...) {
        }
        const bool Sent = ::write(Pipe[1], &Kb, sizeof Kb) == ssize_t(sizeof Kb);
        ::_exit(Sent ? 0 : 1);
    }
    ::close(Pipe[1]);
    long Kb = -1;
    if (::read(Pipe[0], &Kb, sizeof Kb) != ssize_t(sizeof Kb))
        Kb = -1;
    ::close(Pipe[0]);
    int Status = 0;
    if (::waitpid(Child, &Status, 0) != Child || !WIFEXITED(Status) || WEXITSTATUS(Status) != 0)
        return -1;
    return Kb;
}

void BM_ChangePeakMemory(benchmark::State &State)
{
    const QString &P = BaseFile();
    std::unique_ptr<TDevice> D = MakeDevice(kCount - 1);
    long List = 0;
    long Change = 0;
    long Worst = 0;
    for (auto _ : State) {
        const long L = ChildPeakKb(P, *D, false);
        const long C = ChildPeakKb(P, *D, true);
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

BENCHMARK_MAIN();
