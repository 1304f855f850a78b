#include "common/savewhole.h"
#include "common/freshfile.h"
#include <QFile>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How long a pipe's or a device's reader may take no byte at all before the
// save gives up. The window waits meanwhile; a reader that takes bytes at
// any pace gets them all, one that holds the pipe open and never reads ends
// the save with ETIMEDOUT.
constexpr std::chrono::milliseconds kStall{10000};

// All of Data to Fd; 0, or the errno of the write that failed. A descriptor
// that does not block (a pipe's, a device's) is waited for while its reader
// takes bytes, kStall at most without one.
int WriteAll(int Fd, const QByteArray &Data)
{
    using Clock = std::chrono::steady_clock;
    auto Deadline = Clock::now() + kStall;
    for (qsizetype At = 0; At < Data.size();) {
        const ssize_t N = ::write(Fd, Data.constData() + At, size_t(Data.size() - At));
        if (N > 0) {
            At += N;
            Deadline = Clock::now() + kStall;
            continue;
        }
        if (N < 0 && errno == EINTR)
            continue;
        if (N < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const auto Left = std::chrono::ceil<std::chrono::milliseconds>(Deadline - Clock::now());
            if (Left.count() <= 0)
                return ETIMEDOUT;
            pollfd P{Fd, POLLOUT, 0};
            // Ready, or the reader gone (POLLERR): the next write tells.
            if (::poll(&P, 1, int(Left.count())) < 0 && errno != EINTR)
                return errno;
            continue;
        }
        return N < 0 ? errno : EIO;
    }
    return 0;
}

} // namespace

bool SaveWhole(const QString &FileName, const QByteArray &Data, QString *Reason)
{
    const auto Fail = [Reason](int Errno) {
        if (Reason)
            *Reason = SystemReason(Errno ? Errno : EIO);
        return false;
    };
    const TSaveTarget T = FindSaveTarget(QFile::encodeName(FileName));
    if (T.Error)
        return Fail(T.Error);
    if (!T.Plain) {
        // A pipe or a device is written to, never replaced by a file of its
        // name. The open does not wait: a pipe that no program reads fails
        // at once (ENXIO), and the writes wait for the reader a bounded time.
        const int Fd = ::open(T.Target.constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (Fd < 0)
            return Fail(errno);
        const int Error = WriteAll(Fd, Data);
        ::close(Fd);
        return Error ? Fail(Error) : true;
    }
    // Written in full beside the old file and renamed over it: a failure at
    // any point leaves the old file. The file beside is this save's own,
    // private until it has the old file's access, so that nothing at any
    // name in a folder a team shares is written through.
    TFreshFile Fresh(T.Target);
    if (!Fresh.Made() || !Fresh.TakeTargetAccess(T.Exists))
        return Fail(Fresh.Error());
    // Straight to the descriptor, so that a refusal (a full disk) keeps the
    // system's reason.
    if (const int Error = WriteAll(Fresh.Fd(), Data))
        return Fail(Error);
    if (!Fresh.Commit())
        return Fail(Fresh.Error());
    return true;
}

QString SystemReason(int Errno)
{
    char Buf[256];
    // The GNU strerror_r: the text may be a constant instead of Buf.
    return QString::fromLocal8Bit(::strerror_r(Errno, Buf, sizeof Buf));
}

QString WithReason(const QString &Text, const QString &Reason)
{
    if (Reason.isEmpty())
        return Text;
    // A message that ends in a blank takes the colon after its last word.
    qsizetype End = Text.size();
    while (End > 0 && Text.at(End - 1).isSpace())
        --End;
    return Text.left(End) + QStringLiteral(": ") + Reason;
}
