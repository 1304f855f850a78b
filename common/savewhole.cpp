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
        // name.
        const int Fd = ::open(T.Target.constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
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
