// A whole-file save onto a named pipe: it never waits without end for a
// reader, and a reader that goes away fails the save instead of ending the
// process.
#include "common/savewhole.h"
#include "common/startup.h"
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <future>
#include <iostream>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What the program at the pipe's other end does.
enum class TReader {
    None,        // no program has the pipe open
    ClosesEarly, // reads a little, then closes its end
    Slow,        // reads everything, a small piece at a time
    NeverReads,  // holds the pipe open and reads nothing
};

struct TPipeCase {
    const char *Name;
    TReader Reader;
    qsizetype Size;
    bool Saved;
    int Errno; // the reason of a failed save
    std::chrono::seconds AtLeast; // and not before this
    std::chrono::seconds Within;  // the save's answer comes before this
};

void PrintTo(const TPipeCase &C, std::ostream *Os)
{
    *Os << C.Name;
}

// Reads from Fd (non-blocking) a piece of Piece bytes at a time with Pause
// between, into Got, until Limit bytes (-1: no limit), the end (the writer
// has written and closed), Stop, or a minute.
void Drain(int Fd, const std::atomic<bool> &Stop, qsizetype Limit, qsizetype Piece,
           std::chrono::milliseconds Pause, QByteArray *Got)
{
    const auto Give = Clock::now() + 60s;
    QByteArray Buf(Piece, Qt::Uninitialized);
    while (!Stop && (Limit < 0 || Got->size() < Limit) && Clock::now() < Give) {
        pollfd P{Fd, POLLIN, 0};
        // Before any writer came there is nothing to wait for.
        if (::poll(&P, 1, 20) <= 0)
            continue;
        const ssize_t N = ::read(Fd, Buf.data(), size_t(Piece));
        if (N > 0)
            Got->append(Buf.constData(), N);
        else if (N == 0 && !Got->isEmpty())
            return;
        else
            std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_for(Pause);
    }
}

class SavePipe : public ::testing::TestWithParam<TPipeCase> {};

TEST_P(SavePipe, AnswersInTimeAndTheProcessLives)
{
    // The process as the programs set it up.
    PrepareProcess();
    const TPipeCase &C = GetParam();
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Name = Dir.filePath(QStringLiteral("image.BIN"));
    const QByteArray Path = QFile::encodeName(Name);
    ASSERT_EQ(::mkfifo(Path.constData(), 0600), 0);
    QByteArray Data(C.Size, Qt::Uninitialized);
    for (qsizetype I = 0; I < Data.size(); ++I)
        Data[I] = char(I * 7 + I / 251);

    int Reader = -1;
    if (C.Reader != TReader::None) {
        Reader = ::open(Path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(Reader, 0);
    }
    std::atomic<bool> Stop{false};
    QByteArray Got;
    std::thread Other;
    if (C.Reader == TReader::ClosesEarly)
        Other = std::thread([&] {
            Drain(Reader, Stop, 1000, 100, 0ms, &Got);
            ::close(Reader);
            Reader = -1;
        });
    else if (C.Reader == TReader::Slow)
        Other = std::thread([&] { Drain(Reader, Stop, C.Size, 4096, 2ms, &Got); });

    const auto Began = Clock::now();
    QString Reason;
    auto Save = std::async(std::launch::async, [&] { return SaveWhole(Name, Data, &Reason); });
    const bool Answered = Save.wait_for(C.Within) == std::future_status::ready;
    const auto Took = Clock::now() - Began;
    if (!Answered) {
        // Let a save that waits for ever go: a reader of our own takes
        // everything it writes.
        const int Release = ::open(Path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        QByteArray Rest;
        std::atomic<bool> Done{false};
        std::thread Drainer([&] { Drain(Release, Done, -1, 65536, 0ms, &Rest); });
        Save.wait();
        Done = true;
        Drainer.join();
        ::close(Release);
    }
    const bool Saved = Save.get();
    // The reader takes the rest the pipe holds, up to the end.
    if (!Saved)
        Stop = true;
    if (Other.joinable())
        Other.join();
    if (Reader >= 0)
        ::close(Reader);

    ASSERT_TRUE(Answered) << C.Name << ": the save still waited after "
                          << std::chrono::duration_cast<std::chrono::seconds>(C.Within).count() << " s";
    EXPECT_EQ(Saved, C.Saved) << C.Name << ": " << Reason.toStdString();
    EXPECT_GE(Took, C.AtLeast) << C.Name;
    if (C.Saved) {
        EXPECT_EQ(Got, Data) << C.Name;
    } else {
        EXPECT_EQ(Reason, SystemReason(C.Errno)) << C.Name;
    }
    std::cout << C.Name << ": " << (Saved ? "saved" : Reason.toStdString()) << " after "
              << std::chrono::duration_cast<std::chrono::milliseconds>(Took).count() << " ms\n";
}

// The pipe holds 64 KiB; a megabyte fills it many times over. A reader that
// never reads is given up after 10 s without a byte taken.
INSTANTIATE_TEST_SUITE_P(
    Readers, SavePipe,
    ::testing::Values(TPipeCase{"NoReader", TReader::None, 256, false, ENXIO, 0s, 2s},
                      TPipeCase{"ReaderClosesEarly", TReader::ClosesEarly, 1 << 20, false, EPIPE, 0s, 5s},
                      TPipeCase{"SlowReader", TReader::Slow, 1 << 20, true, 0, 0s, 60s},
                      TPipeCase{"ReaderNeverReads", TReader::NeverReads, 1 << 20, false, ETIMEDOUT, 10s, 30s}),
    [](const ::testing::TestParamInfo<TPipeCase> &I) { return std::string(I.param.Name); });

// Run in a child process: writes into a pipe whose reading end is closed.
// Exits 0 when the write failed with EPIPE; 2 on anything else.
[[noreturn]] void WriteIntoAClosedPipe()
{
    int Ends[2];
    if (::pipe(Ends) != 0)
        _exit(2);
    ::close(Ends[0]);
    const ssize_t N = ::write(Ends[1], "x", 1);
    _exit(N < 0 && errno == EPIPE ? 0 : 2);
}

TEST(SavePipeStartUp, AWriteIntoAClosedPipeFailsInsteadOfEndingTheProcess)
{
    // Each child starts from the default a process gets.
    EXPECT_EXIT(
        {
            std::signal(SIGPIPE, SIG_DFL);
            PrepareProcess();
            WriteIntoAClosedPipe();
        },
        ::testing::ExitedWithCode(0), "");
    // Without the set-up, the kernel ends the process.
    EXPECT_EXIT(
        {
            std::signal(SIGPIPE, SIG_DFL);
            WriteIntoAClosedPipe();
        },
        ::testing::KilledBySignal(SIGPIPE), "");
}

} // namespace
