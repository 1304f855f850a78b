#pragma once
// Files that several users share, as the tests look at them: the process's
// umask for a while, a file's own stat, and what the system answers another
// user who asks to read or write a file.
#include "tests/support/asuser.h"
#include <QByteArray>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

namespace fileaccess {

// A user as a login makes them: their uid, their own group first, then the
// groups they are a member of.
struct TUser {
    const char *Who;
    uid_t Uid;
    std::vector<gid_t> Groups;
};

// What access() answers User for Path: "rw", "r-", "-w" or "--", asked in a
// forked child that is that user; "<child failed>" when it could not be.
// Root only: another process stays itself.
inline QString AccessOf(const QByteArray &Path, const TUser &User)
{
    return asuser::InChild(
        [&Path] {
            return QString::fromLatin1(::access(Path.constData(), R_OK) == 0 ? "r" : "-") +
                   QString::fromLatin1(::access(Path.constData(), W_OK) == 0 ? "w" : "-");
        },
        User.Uid, User.Groups.empty() ? gid_t(User.Uid) : User.Groups.front(), User.Groups);
}

} // namespace fileaccess
