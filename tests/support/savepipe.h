#pragma once
// A named pipe for the saves of the windows, the program at its other end,
// and a watchdog that lets a save go that would wait for ever, so that a
// fault fails the test instead of hanging it.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <poll.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace pipetest {

using namespace std::chrono_literals;

// What the program at the pipe's other end does.
enum class TReader {
    None,        // no program has the pipe open
    ClosesEarly, // holds a full pipe and closes its end while the save waits
};

struct TPipeCase {
    const char *Name;
    TReader Reader;
    int Errno; // the system's reason the box gives
};

inline const TPipeCase kCases[] = {
    {"NoReader", TReader::None, ENXIO},
    {"ReaderClosesEarly", TReader::ClosesEarly, EPIPE},
};

// A named pipe and the program at its other end.
class TPipe {
public:
    explicit TPipe(const QString &Path) : FPath(QFile::encodeName(Path))
    {
        FMade = ::mkfifo(FPath.constData(), 0600) == 0;
    }
    ~TPipe()
    {
        if (FCloser.joinable())
            FCloser.join();
        if (FReader >= 0)
            ::close(FReader);
        ::unlink(FPath.constData());
    }
    bool Made() const { return FMade; }

    void Prepare(TReader R)
    {
        if (R != TReader::ClosesEarly)
            return;
        // The reader has the pipe open and reads nothing; the pipe is full,
        // so the save must wait, and meanwhile the reader closes its end.
        FReader = ::open(FPath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        const int Fill = ::open(FPath.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(FReader, 0);
        ASSERT_GE(Fill, 0);
        const QByteArray Block(4096, 'f');
        while (::write(Fill, Block.constData(), size_t(Block.size())) > 0) {
        }
        ::close(Fill);
        FCloser = std::thread([this] {
            std::this_thread::sleep_for(1000ms);
            ::close(FReader);
            FReader = -1;
        });
    }

    // Runs Save in this thread (it drives the window). A save still waiting
    // after Limit is let go by a reader of our own that takes everything;
    // true when the save answered in time.
    bool AnswersWithin(std::chrono::seconds Limit, const std::function<void()> &Save)
    {
        std::mutex M;
        std::condition_variable Cv;
        bool Done = false;
        std::atomic<bool> Hung{false};
        std::thread Watchdog([&] {
            std::unique_lock<std::mutex> Lock(M);
            if (Cv.wait_for(Lock, Limit, [&] { return Done; }))
                return;
            Hung = true;
            Lock.unlock();
            const int Fd = ::open(FPath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            char Buf[65536];
            for (;;) {
                {
                    std::lock_guard<std::mutex> G(M);
                    if (Done)
                        break;
                }
                pollfd P{Fd, POLLIN, 0};
                if (::poll(&P, 1, 20) > 0 && ::read(Fd, Buf, sizeof Buf) <= 0)
                    std::this_thread::sleep_for(1ms);
            }
            ::close(Fd);
        });
        Save();
        {
            std::lock_guard<std::mutex> G(M);
            Done = true;
        }
        Cv.notify_all();
        Watchdog.join();
        if (FCloser.joinable())
            FCloser.join();
        return !Hung;
    }

private:
    QByteArray FPath;
    bool FMade = false;
    int FReader = -1;
    std::thread FCloser;
};

} // namespace pipetest
