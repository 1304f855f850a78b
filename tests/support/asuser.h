#pragma once
// Work done in a forked child as another user, for tests of files that
// several users share. Only root can become another user; other tests run
// the child as themselves or skip.
#include <QByteArray>
#include <QString>
#include <functional>
#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace asuser {

inline bool IsRoot()
{
    return ::geteuid() == 0;
}

// Drops every group and becomes Uid with Gid for good; false when refused.
inline bool BecomeUser(uid_t Uid, gid_t Gid)
{
    return ::setgroups(0, nullptr) == 0 && ::setresgid(Gid, Gid, Gid) == 0 && ::setresuid(Uid, Uid, Uid) == 0;
}

// Body's answer, given in a forked child that first becomes Uid and Gid when
// this process is root (and stays this user otherwise). "<child failed>"
// when the child could not become that user or did not end well.
inline QString InChild(const std::function<QString()> &Body, uid_t Uid, gid_t Gid)
{
    int Pipe[2];
    if (::pipe(Pipe) != 0)
        return QStringLiteral("<child failed>");
    const pid_t Child = ::fork();
    if (Child < 0)
        return QStringLiteral("<child failed>");
    if (Child == 0) {
        ::close(Pipe[0]);
        if (IsRoot() && !BecomeUser(Uid, Gid))
            ::_exit(2);
        QByteArray Out;
        try {
            Out = Body().toUtf8();
        } catch (...) {
            ::_exit(3);
        }
        for (qsizetype At = 0; At < Out.size();) {
            const ssize_t W = ::write(Pipe[1], Out.constData() + At, size_t(Out.size() - At));
            if (W <= 0)
                ::_exit(4);
            At += W;
        }
        ::_exit(0);
    }
    ::close(Pipe[1]);
    QByteArray In;
    char Buf[4096];
    for (ssize_t R; (R = ::read(Pipe[0], Buf, sizeof Buf)) != 0;) {
        if (R < 0)
            break;
        In.append(Buf, R);
    }
    ::close(Pipe[0]);
    int Status = 0;
    if (::waitpid(Child, &Status, 0) != Child || !WIFEXITED(Status) || WEXITSTATUS(Status) != 0)
        return QStringLiteral("<child failed>");
    return QString::fromUtf8(In);
}

} // namespace asuser
