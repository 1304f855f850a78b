#include "common/savewhole.h"
#include "common/freshfile.h"
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// All of Data to Fd; 0, or the errno of the write that failed.
int WriteAll(int Fd, const QByteArray &Data)
{
    for (qsizetype At = 0; At < Data.size();) {
        const ssize_t N = ::write(Fd, Data.constData() + At, size_t(Data.size() - At));
        if (N < 0 && errno == EINTR)
            continue;
        if (N <= 0)
            return N < 0 ? errno : EIO;
        At += N;
    }
    return 0;
}

// The old file, open to read its access from: for reading, or for writing
// where it may only be written; -1 with errno.
int OpenOld(const QByteArray &Target)
{
    int Fd = ::open(Target.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (Fd < 0 && errno == EACCES)
        Fd = ::open(Target.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    return Fd;
}

} // namespace

bool SaveWhole(const QString &FileName, const QByteArray &Data, QString *Reason)
{
    const auto Fail = [Reason](int Errno) {
        if (Reason)
            *Reason = SystemReason(Errno ? Errno : EIO);
        return false;
    };
    // Through links, the file they name is replaced, or made where the last
    // one names no file yet; the links stay.
    const QByteArray Target = FollowLinks(QFile::encodeName(FileName));
    if (Target.isEmpty())
        return Fail(errno);
    struct stat St {};
    const bool Exists = ::lstat(Target.constData(), &St) == 0;
    if (Exists && S_ISDIR(St.st_mode))
        return Fail(EISDIR);
    // A file we may not write to stays as it is.
    if (Exists && ::access(Target.constData(), W_OK) != 0)
        return Fail(errno);
    if (Exists && !S_ISREG(St.st_mode)) {
        // A pipe or a device is written to, never replaced by a file of its
        // name.
        const int Fd = ::open(Target.constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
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
    const int Old = Exists ? OpenOld(Target) : -1;
    if (Exists && Old < 0 && errno != ENOENT)
        return Fail(errno);
    TFreshFile Fresh(Target);
    const bool Ready = Fresh.Made() && Fresh.TakeAccess(Old);
    if (Old >= 0)
        ::close(Old);
    if (!Ready)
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
