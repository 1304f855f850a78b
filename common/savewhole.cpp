#include "common/savewhole.h"
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <unistd.h>

bool SaveWhole(const QString &FileName, const QByteArray &Data, QString *Reason)
{
    const auto Fail = [Reason](const QString &Why) {
        if (Reason)
            *Reason = Why;
        return false;
    };
    // No writing in place where the folder may not be written to: a write
    // that fails half-way would leave the old file cut.
    QSaveFile F(FileName);
    if (!F.open(QIODevice::WriteOnly))
        return Fail(F.errorString());
    // Written straight to the descriptor, so that a refusal (a full disk)
    // keeps the system's reason, which Qt's buffered write loses; and on
    // the disk before the commit renames it: the commit's own sync goes
    // unchecked, and a rename of data not yet on the disk can leave an
    // empty file after a power cut.
    for (qsizetype At = 0; At < Data.size();) {
        const ssize_t N = ::write(F.handle(), Data.constData() + At, size_t(Data.size() - At));
        if (N < 0 && errno == EINTR)
            continue;
        if (N <= 0) {
            const QString Why = SystemReason(N < 0 ? errno : EIO);
            F.cancelWriting();
            return Fail(Why);
        }
        At += N;
    }
    if (::fsync(F.handle()) != 0) {
        const QString Why = SystemReason(errno);
        F.cancelWriting();
        return Fail(Why);
    }
    if (!F.commit())
        return Fail(F.errorString());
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
    return Reason.isEmpty() ? Text : Text + QStringLiteral(": ") + Reason;
}
