/*
 * Fills a TFileIdentity from stat data, taken from an open descriptor or from a path. A failed
 * call yields the default identity, whose Exists is false.
 */
#include "common/fileidentity.h"
#include <QFile>
#include <sys/stat.h>

namespace {

TFileIdentity FileIdentityOf(const struct stat &St)
{
    TFileIdentity Id;
    Id.Exists = true;
    Id.Dev = uint64_t(St.st_dev);
    Id.Ino = uint64_t(St.st_ino);
    Id.Size = int64_t(St.st_size);
    Id.MTimeSec = int64_t(St.st_mtim.tv_sec);
    Id.MTimeNsec = int64_t(St.st_mtim.tv_nsec);
    return Id;
}

} // namespace

TFileIdentity FileIdentityOfFd(int Fd)
{
    struct stat St {};
    // fstat describes the open file itself, even if its name was replaced since.
    return ::fstat(Fd, &St) == 0 ? FileIdentityOf(St) : TFileIdentity();
}

TFileIdentity FileIdentityOfPath(const QString &Path)
{
    return FileIdentityOfEncodedPath(QFile::encodeName(Path));
}

TFileIdentity FileIdentityOfEncodedPath(const QByteArray &Path)
{
    struct stat St {};
    // stat follows symbolic links, so this gives the identity of the file a link names.
    return ::stat(Path.constData(), &St) == 0 ? FileIdentityOf(St) : TFileIdentity();
}
