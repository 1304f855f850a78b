#pragma once
// Work done in a forked child as another user, for tests of files that
// several users share. Only root can become another user; other tests run
// the child as themselves or skip.
#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <grp.h>
#include <vector>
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

// Becomes Uid with Gid and the other groups Groups for good, as a login of
// a user who is a member of them; false when refused.
inline bool BecomeMember(uid_t Uid, gid_t Gid, const std::vector<gid_t> &Groups)
{
    return ::setgroups(Groups.size(), Groups.data()) == 0 && ::setresgid(Gid, Gid, Gid) == 0 &&
           ::setresuid(Uid, Uid, Uid) == 0;
}

// Body's answer, given in a forked child that first becomes Uid and Gid (a
// member of Groups besides) when this process is root (and stays this user
// otherwise). "<child failed>" when the child could not become that user or
// did not end well.
inline QString InChild(const std::function<QString()> &Body, uid_t Uid, gid_t Gid,
                       const std::vector<gid_t> &Groups = {})
{
    int Pipe[2];
    if (::pipe(Pipe) != 0)
        return QStringLiteral("<child failed>");
    const pid_t Child = ::fork();
    if (Child < 0)
        return QStringLiteral("<child failed>");
    if (Child == 0) {
        ::close(Pipe[0]);
        if (IsRoot() && !BecomeMember(Uid, Gid, Groups))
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

// Body's answer, given by this process itself while it is Uid with Gid and
// Groups, for work that a forked child cannot do: Qt paints with threads of
// its own, which a child does not have, and waits for them for ever. Every
// thread changes with the process; root comes back afterwards, since it
// keeps its saved uid. "<not root>" when this process is not root,
// "<could not change>" when the change was refused.
inline QString AsUserForAWhile(const std::function<QString()> &Body, uid_t Uid, gid_t Gid,
                               const std::vector<gid_t> &Groups)
{
    if (!IsRoot())
        return QStringLiteral("<not root>");
    std::vector<gid_t> Own(size_t(std::max(::getgroups(0, nullptr), 0)));
    Own.resize(size_t(std::max(::getgroups(int(Own.size()), Own.data()), 0)));
    const auto Back = [&Own] {
        if (::setresuid(0, 0, 0) != 0 || ::setresgid(0, 0, 0) != 0 || ::setgroups(Own.size(), Own.data()) != 0)
            std::abort();
    };
    if (::setgroups(Groups.size(), Groups.data()) != 0 || ::setresgid(Gid, Gid, 0) != 0 ||
        ::setresuid(Uid, Uid, 0) != 0) {
        Back();
        return QStringLiteral("<could not change>");
    }
    QString Answer;
    try {
        Answer = Body();
    } catch (...) {
        Back();
        throw;
    }
    Back();
    return Answer;
}

} // namespace asuser
