#pragma once
// Watches the temporary files that saves make (TFreshFile), at the moment
// each is made: its name, its mode and owner, and whether another user could
// open it then. Only root can try as another user; otherwise that stays
// untried.
#include "common/freshfile.h"
#include "tests/support/asuser.h"
#include <QByteArray>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace freshwatch {

struct TMade {
    QByteArray Path;
    mode_t Mode = 0;
    uid_t Uid = 0;
    // Another user (uid 4201, gid 4201) opened it for reading or writing.
    bool OtherOpened = false;
    // That was tried (root only).
    bool OtherTried = false;
};

inline std::vector<TMade> &Made()
{
    static std::vector<TMade> M;
    return M;
}

inline bool &TryOther()
{
    static bool T = false;
    return T;
}

// Whether uid/gid 4201 can open Path, asked in a forked child.
inline bool OtherCanOpen(const QByteArray &Path)
{
    const pid_t Child = ::fork();
    if (Child < 0)
        return true;
    if (Child == 0) {
        if (!asuser::BecomeUser(4201, 4201))
            ::_exit(2);
        const int R = ::open(Path.constData(), O_RDONLY | O_CLOEXEC);
        const int W = ::open(Path.constData(), O_WRONLY | O_CLOEXEC);
        ::_exit(R < 0 && W < 0 ? 0 : 1);
    }
    int Status = 0;
    if (::waitpid(Child, &Status, 0) != Child || !WIFEXITED(Status))
        return true;
    return WEXITSTATUS(Status) != 0;
}

inline void OnMade(const QByteArray &Path, int Fd)
{
    TMade M;
    M.Path = Path;
    struct stat St {};
    if (::fstat(Fd, &St) == 0) {
        M.Mode = St.st_mode & 07777;
        M.Uid = St.st_uid;
    }
    if (TryOther() && asuser::IsRoot()) {
        M.OtherTried = true;
        M.OtherOpened = OtherCanOpen(Path);
    }
    Made().push_back(M);
}

// While it lives, every temporary file made is recorded in Made().
class TWatch {
public:
    explicit TWatch(bool TryOtherUser = false)
    {
        Made().clear();
        TryOther() = TryOtherUser;
        TFreshFile::SetOnMade(&OnMade);
    }
    ~TWatch() { TFreshFile::SetOnMade(nullptr); }
    TWatch(const TWatch &) = delete;
    TWatch &operator=(const TWatch &) = delete;
};

} // namespace freshwatch
