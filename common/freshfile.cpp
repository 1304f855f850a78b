#include "common/freshfile.h"
#include <QFile>
#include <QRandomGenerator>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char *kAccessAcl = "system.posix_acl_access";
constexpr const char *kDefaultAcl = "system.posix_acl_default";

std::atomic<TFreshFile::TMadeEvent> GOnMade{nullptr};

// The part of a file name that fits Max bytes, never ending inside a
// character of several bytes.
QByteArray CutName(const QByteArray &Name, qsizetype Max)
{
    if (Name.size() <= Max)
        return Name;
    qsizetype Len = Max;
    while (Len > 0 && (uchar(Name.at(Len)) & 0xC0) == 0x80)
        --Len;
    return Name.left(Len);
}

QByteArray UniquePart()
{
    static const char Chars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray P(6, Qt::Uninitialized);
    for (char &C : P)
        C = Chars[QRandomGenerator::system()->bounded(int(sizeof(Chars) - 1))];
    return P;
}

// An extended attribute of an open file, or of a path; false when it has
// none (or it could not be read).
template <typename TGet>
bool ReadAttribute(TGet &&Get, std::vector<char> &Value)
{
    for (int Try = 0; Try < 4; ++Try) {
        const ssize_t N = Get(nullptr, 0);
        if (N < 0)
            return false;
        Value.resize(size_t(N));
        const ssize_t Got = Get(Value.data(), Value.size());
        if (Got >= 0) {
            Value.resize(size_t(Got));
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
    return false;
}

// Refusals that mean the file system keeps no such attribute, or that this
// user may not set it: the file then has what the folder gave it.
bool NotKept(int E)
{
    return E == EOPNOTSUPP || E == ENOTSUP || E == EPERM || E == ENODATA;
}

// The umask of this process, read without changing it where the kernel
// tells it.
mode_t CurrentUmask()
{
    if (FILE *F = std::fopen("/proc/self/status", "re")) {
        char Line[256];
        unsigned Mask = 0;
        bool Found = false;
        while (!Found && std::fgets(Line, sizeof Line, F))
            Found = std::sscanf(Line, "Umask: %o", &Mask) == 1;
        std::fclose(F);
        if (Found)
            return mode_t(Mask);
    }
    const mode_t Mask = ::umask(022);
    ::umask(Mask);
    return Mask;
}

// An ACL as the system keeps it: a 4-byte version, then 8-byte entries of
// tag (2), permissions (2) and id (4), little-endian.
constexpr uint16_t kUserObj = 0x01;
constexpr uint16_t kGroupObj = 0x04;
constexpr uint16_t kMask = 0x10;
constexpr uint16_t kOther = 0x20;

// The access ACL that a file created with mode 0666 gets from the folder's
// default ACL: the owner's, the mask's (the group's without a mask) and the
// others' permissions are cut to those of 0666; named entries stay.
bool InheritedAcl(std::vector<char> &Acl)
{
    if (Acl.size() < 4 || (Acl.size() - 4) % 8 != 0)
        return false;
    bool HasMask = false;
    for (size_t At = 4; At < Acl.size(); At += 8)
        HasMask = HasMask || (uint8_t(Acl[At]) | uint8_t(Acl[At + 1]) << 8) == kMask;
    for (size_t At = 4; At < Acl.size(); At += 8) {
        const uint16_t Tag = uint16_t(uint8_t(Acl[At]) | uint8_t(Acl[At + 1]) << 8);
        if (Tag == kUserObj || Tag == kOther || Tag == (HasMask ? kMask : kGroupObj))
            Acl[At + 2] = char(uint8_t(Acl[At + 2]) & 06);
    }
    return true;
}

// Every extended attribute of Old but the access ACL set on New, where this
// user may set it and the file system keeps it.
void CopyOtherAttributes(int Old, int New)
{
    std::vector<char> Names;
    if (!ReadAttribute([Old](char *B, size_t N) { return ::flistxattr(Old, B, N); }, Names))
        return;
    std::vector<char> Value;
    for (size_t At = 0; At < Names.size();) {
        const char *Name = Names.data() + At;
        At += std::strlen(Name) + 1;
        if (std::strcmp(Name, kAccessAcl) == 0)
            continue;
        if (ReadAttribute([Old, Name](char *B, size_t N) { return ::fgetxattr(Old, Name, B, N); }, Value) &&
            ::fsetxattr(New, Name, Value.data(), Value.size(), 0) != 0) {
            // Not this user's to set, or not kept here.
        }
    }
}

} // namespace

QByteArray FolderOf(const QByteArray &Path)
{
    const qsizetype Slash = Path.lastIndexOf('/');
    return Slash < 0 ? QByteArray(".") : Slash == 0 ? QByteArray("/") : Path.left(Slash);
}

QByteArray FollowLinks(const QByteArray &Path)
{
    QByteArray P = Path;
    for (int Hop = 0;; ++Hop) {
        struct stat St {};
        if (::lstat(P.constData(), &St) != 0 || !S_ISLNK(St.st_mode))
            return P;
        if (Hop == 40) {
            errno = ELOOP;
            return QByteArray();
        }
        QByteArray To(4096, Qt::Uninitialized);
        const ssize_t N = ::readlink(P.constData(), To.data(), size_t(To.size()));
        if (N <= 0 || N >= To.size())
            return P;
        To.truncate(N);
        const qsizetype Slash = P.lastIndexOf('/');
        P = To.startsWith('/') || Slash < 0 ? To : P.left(Slash + 1) + To;
    }
}

TFreshFile::TFreshFile(const QByteArray &Target) : FTarget(Target)
{
    const qsizetype Slash = Target.lastIndexOf('/');
    const QByteArray Folder = Target.left(Slash + 1);
    const QByteArray Name = CutName(Target.mid(Slash + 1), kNameMax - 7);
    for (int Try = 0; Try < 100; ++Try) {
        const QByteArray P = Folder + Name + '.' + UniquePart();
        const int Fd = ::open(P.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (Fd >= 0) {
            struct stat St {};
            if (::fstat(Fd, &St) != 0) {
                FError = errno;
                ::unlink(P.constData());
                ::close(Fd);
                return;
            }
            FFd = Fd;
            FPath = P;
            FDev = St.st_dev;
            FIno = St.st_ino;
            if (const TMadeEvent Event = GOnMade.load())
                Event(FPath, FFd);
            return;
        }
        FError = errno;
        if (FError != EEXIST && FError != EINTR)
            return;
    }
}

TFreshFile::~TFreshFile()
{
    if (FFd < 0)
        return;
    struct stat St {};
    if (!FCommitted && ::lstat(FPath.constData(), &St) == 0 && St.st_dev == FDev && St.st_ino == FIno)
        ::unlink(FPath.constData());
    ::close(FFd);
}

bool TFreshFile::TakeAccess(int Old)
{
    if (FFd < 0)
        return false;
    std::vector<char> Acl;
    mode_t Mode = 0;
    if (Old >= 0) {
        struct stat Was {};
        struct stat Is {};
        if (::fstat(Old, &Was) != 0 || ::fstat(FFd, &Is) != 0) {
            FError = errno;
            return false;
        }
        if (Was.st_gid != Is.st_gid && ::fchown(FFd, uid_t(-1), Was.st_gid) != 0) {
            // Not one of this user's groups: the folder's rule stands.
        }
        Mode = Was.st_mode & 0777;
        if (!ReadAttribute([Old](char *B, size_t N) { return ::fgetxattr(Old, kAccessAcl, B, N); }, Acl))
            Acl.clear();
    } else {
        const QByteArray Folder = FolderOf(FTarget);
        if (ReadAttribute([&Folder](char *B, size_t N) { return ::getxattr(Folder.constData(), kDefaultAcl, B, N); },
                          Acl) &&
            !InheritedAcl(Acl))
            Acl.clear();
        Mode = 0666 & ~CurrentUmask();
    }
    // The ACL decides the permission bits where there is one: the owner's,
    // the mask's and the others' entries are those bits.
    bool AclSet = false;
    if (!Acl.empty()) {
        AclSet = ::fsetxattr(FFd, kAccessAcl, Acl.data(), Acl.size(), 0) == 0;
        if (!AclSet && !NotKept(errno)) {
            FError = errno;
            return false;
        }
    } else if (::fremovexattr(FFd, kAccessAcl) != 0 && !NotKept(errno)) {
        // What the folder's default gave the new file is not the old file's.
        FError = errno;
        return false;
    }
    if (!AclSet && ::fchmod(FFd, Mode) != 0 && errno != EPERM && errno != EOPNOTSUPP) {
        FError = errno;
        return false;
    }
    if (Old >= 0)
        CopyOtherAttributes(Old, FFd);
    return true;
}

bool TFreshFile::Commit()
{
    if (FFd < 0 || FCommitted)
        return FCommitted;
    if (::fsync(FFd) != 0) {
        FError = errno;
        return false;
    }
    // Another user who may write the folder could have put something else
    // at the name meanwhile; only our file is put in place.
    struct stat St {};
    if (::lstat(FPath.constData(), &St) != 0 || St.st_dev != FDev || St.st_ino != FIno) {
        FError = EEXIST;
        return false;
    }
    if (::rename(FPath.constData(), FTarget.constData()) != 0) {
        FError = errno;
        return false;
    }
    FCommitted = true;
    // The rename itself on the disk; a folder that cannot be synced (one
    // this user may not read, a file system without it) keeps what it can.
    const int Dir = ::open(FolderOf(FTarget).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Dir >= 0) {
        ::fsync(Dir);
        ::close(Dir);
    }
    return true;
}

void TFreshFile::SetOnMade(TMadeEvent Event)
{
    GOnMade.store(Event);
}
