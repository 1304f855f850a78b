#pragma once
// Files that several users share, as the tests look at them: the process's
// umask for a while and a file's own stat.
#include <QFile>
#include <QString>
#include <gtest/gtest.h>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

// Sets the process's umask for the life of the object.
class TUmask {
public:
    explicit TUmask(mode_t Mask) : FOld(::umask(Mask)) {}
    ~TUmask() { ::umask(FOld); }
    TUmask(const TUmask &) = delete;
    TUmask &operator=(const TUmask &) = delete;

private:
    mode_t FOld;
};

// The stat of the file at Path itself (a link's own, not its target's). A
// path that names nothing fails the test and gives st_ino 0.
inline struct stat StatOf(const QString &Path)
{
    struct stat St {};
    if (::lstat(QFile::encodeName(Path).constData(), &St) != 0) {
        ADD_FAILURE() << Path.toStdString() << ": " << std::strerror(errno);
        St = {};
    }
    return St;
}
