#include "common/freshfile.h"
#include <QFile>
#include <QRandomGenerator>
#include <acl/libacl.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <pwd.h>
#include <string>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char *kAccessAcl = "system.posix_acl_access";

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

// An ACL as plain values, permissions as the bits r 4, w 2, x 1: the file's
// owner and group, their entries, the others', the mask (-1: none) and the
// named users' and groups' entries. BareOther (-1: Other) is what the others
// get where no ACL can be kept.
struct TAcl {
    uid_t OwnerId = 0;
    gid_t GroupId = 0;
    unsigned Owner = 0;
    unsigned Group = 0;
    unsigned Other = 0;
    int Mask = -1;
    int BareOther = -1;
    std::map<uid_t, unsigned> Users;
    std::map<gid_t, unsigned> Groups;

    bool Extended() const { return Mask >= 0 || !Users.empty() || !Groups.empty(); }
    // The group bits of the file's mode: the mask where there is one.
    unsigned ModeGroup() const { return Mask < 0 ? Group : unsigned(Mask); }
    // The kernel looks at the entries only where the group bits are not 0.
    bool Consulted() const { return Extended() && ModeGroup() != 0; }
    // The permission bits a file of this ACL has where no ACL can be kept.
    mode_t Mode() const { return mode_t(Owner << 6 | Group << 3 | (BareOther < 0 ? Other : unsigned(BareOther))); }
};

TAcl FromStat(const struct stat &St)
{
    TAcl A;
    A.OwnerId = St.st_uid;
    A.GroupId = St.st_gid;
    A.Owner = (St.st_mode >> 6) & 7;
    A.Group = (St.st_mode >> 3) & 7;
    A.Other = St.st_mode & 7;
    return A;
}

struct TAclFree {
    void operator()(void *P) const { acl_free(P); }
};
using TAclPtr = std::unique_ptr<std::remove_pointer_t<acl_t>, TAclFree>;

unsigned PermsOf(acl_entry_t E)
{
    acl_permset_t Set = nullptr;
    if (acl_get_permset(E, &Set) != 0)
        return 0;
    return (acl_get_perm(Set, ACL_READ) == 1 ? 4u : 0u) | (acl_get_perm(Set, ACL_WRITE) == 1 ? 2u : 0u) |
           (acl_get_perm(Set, ACL_EXECUTE) == 1 ? 1u : 0u);
}

// The entries of Acl over those of Into; false with errno when it cannot be
// read.
bool ReadAcl(acl_t Acl, TAcl &Into)
{
    acl_entry_t E = nullptr;
    for (int Which = ACL_FIRST_ENTRY;; Which = ACL_NEXT_ENTRY) {
        const int Got = acl_get_entry(Acl, Which, &E);
        if (Got <= 0)
            return Got == 0;
        acl_tag_t Tag = ACL_UNDEFINED_TAG;
        if (acl_get_tag_type(E, &Tag) != 0)
            return false;
        const unsigned Perms = PermsOf(E);
        if (Tag == ACL_USER_OBJ) {
            Into.Owner = Perms;
        } else if (Tag == ACL_GROUP_OBJ) {
            Into.Group = Perms;
        } else if (Tag == ACL_OTHER) {
            Into.Other = Perms;
        } else if (Tag == ACL_MASK) {
            Into.Mask = int(Perms);
        } else if (Tag == ACL_USER || Tag == ACL_GROUP) {
            void *Id = acl_get_qualifier(E);
            if (!Id)
                return false;
            if (Tag == ACL_USER)
                Into.Users[*static_cast<uid_t *>(Id)] = Perms;
            else
                Into.Groups[*static_cast<gid_t *>(Id)] = Perms;
            acl_free(Id);
        }
    }
}

bool AddEntry(acl_t *Acl, acl_tag_t Tag, const void *Id, unsigned Perms)
{
    acl_entry_t E = nullptr;
    acl_permset_t Set = nullptr;
    return acl_create_entry(Acl, &E) == 0 && acl_set_tag_type(E, Tag) == 0 &&
           (!Id || acl_set_qualifier(E, Id) == 0) && acl_get_permset(E, &Set) == 0 && acl_clear_perms(Set) == 0 &&
           (!(Perms & 4) || acl_add_perm(Set, ACL_READ) == 0) && (!(Perms & 2) || acl_add_perm(Set, ACL_WRITE) == 0) &&
           (!(Perms & 1) || acl_add_perm(Set, ACL_EXECUTE) == 0) && acl_set_permset(E, Set) == 0;
}

// A's entries as the system's ACL; a mask A has none of is the union of the
// group class (acl_calc_mask). Null with errno when it cannot be made.
TAclPtr MakeAcl(const TAcl &A)
{
    acl_t Acl = acl_init(int(5 + A.Users.size() + A.Groups.size()));
    if (!Acl)
        return nullptr;
    bool Ok = AddEntry(&Acl, ACL_USER_OBJ, nullptr, A.Owner) && AddEntry(&Acl, ACL_GROUP_OBJ, nullptr, A.Group) &&
              AddEntry(&Acl, ACL_OTHER, nullptr, A.Other);
    for (const auto &[Uid, Perms] : A.Users)
        Ok = Ok && AddEntry(&Acl, ACL_USER, &Uid, Perms);
    for (const auto &[Gid, Perms] : A.Groups)
        Ok = Ok && AddEntry(&Acl, ACL_GROUP, &Gid, Perms);
    if (A.Mask >= 0)
        Ok = Ok && AddEntry(&Acl, ACL_MASK, nullptr, unsigned(A.Mask));
    else if (A.Extended())
        Ok = Ok && acl_calc_mask(&Acl) == 0;
    TAclPtr Made(Acl);
    return Ok ? std::move(Made) : nullptr;
}

// What A lets a user Uid, a member of Groups, do, as the kernel decides it
// (acl_permission_check, posix_acl_permission) bit by bit: the owner's
// entry; where the entries are consulted, the user's own entry, else the
// entries of every group they are in together, each under the mask, else
// the others'; where they are not (no ACL, or a mask of 0), the group bits
// for a member of the file's group, else the others'.
unsigned AccessIn(const TAcl &A, uid_t Uid, const std::vector<gid_t> &Groups)
{
    if (Uid == A.OwnerId)
        return A.Owner;
    const bool InGroup = std::find(Groups.begin(), Groups.end(), A.GroupId) != Groups.end();
    if (!A.Consulted())
        return InGroup ? A.ModeGroup() : A.Other;
    const unsigned Mask = A.ModeGroup();
    if (const auto U = A.Users.find(Uid); U != A.Users.end())
        return U->second & Mask;
    bool Member = InGroup;
    unsigned Perms = InGroup ? A.Group : 0u;
    for (const gid_t G : Groups) {
        if (const auto Named = A.Groups.find(G); Named != A.Groups.end()) {
            Member = true;
            Perms |= Named->second;
        }
    }
    return Member ? Perms & Mask : A.Other;
}

std::atomic<TFreshFile::TGroupsOf> GGroupsOf{nullptr};

// Asks the user database through Call(Data, Size), one of its reentrant
// lookups, which answers ERANGE while Buf is too small for the strings of
// its answer: Buf grows (to 4 MiB at most) until they fit. The lookup's
// answer.
template <typename TCall>
int AskUserBase(std::vector<char> &Buf, TCall &&Call)
{
    if (Buf.size() < 16384)
        Buf.resize(16384);
    int Got = 0;
    while ((Got = Call(Buf.data(), Buf.size())) == ERANGE && Buf.size() < (size_t(1) << 22))
        Buf.resize(Buf.size() * 2);
    return Got;
}

// A user's entry in the user database, its strings in Buf; false for a user
// it does not know.
bool UserEntry(uid_t Uid, struct passwd &Pw, std::vector<char> &Buf)
{
    struct passwd *Found = nullptr;
    AskUserBase(Buf, [&](char *Data, size_t Size) { return ::getpwuid_r(Uid, &Pw, Data, Size, &Found); });
    return Found != nullptr;
}

// The groups a user is a member of, their own among them, as the user
// database tells; none for a user it does not know.
std::vector<gid_t> GroupsOfUser(uid_t Uid)
{
    if (const TFreshFile::TGroupsOf Told = GGroupsOf.load())
        return Told(Uid);
    std::vector<char> Buf;
    struct passwd Pw {};
    if (!UserEntry(Uid, Pw, Buf))
        return {};
    std::vector<gid_t> Groups(64);
    for (int Try = 0; Try < 8; ++Try) {
        int N = int(Groups.size());
        if (::getgrouplist(Pw.pw_name, Pw.pw_gid, Groups.data(), &N) >= 0) {
            Groups.resize(size_t(N));
            return Groups;
        }
        Groups.resize(std::max(size_t(N), Groups.size() * 2));
    }
    return {Pw.pw_gid};
}

// The groups of this process.
std::vector<gid_t> OwnGroups()
{
    std::vector<gid_t> Groups(size_t(std::max(::getgroups(0, nullptr), 0)));
    Groups.resize(size_t(std::max(::getgroups(int(Groups.size()), Groups.data()), 0)));
    Groups.push_back(::getegid());
    return Groups;
}

std::atomic<TFreshFile::TPrivateGroupOf> GPrivateGroupOf{nullptr};

// The group of a user's own that no one else is in, as the user database
// tells: their primary group, where no other user has it as theirs and it
// lists no member but them. None where it does not.
std::optional<gid_t> PrivateGroupOf(uid_t Uid)
{
    if (const TFreshFile::TPrivateGroupOf Told = GPrivateGroupOf.load())
        return Told(Uid);
    std::vector<char> Buf;
    struct passwd Pw {};
    if (!UserEntry(Uid, Pw, Buf))
        return std::nullopt;
    const gid_t Gid = Pw.pw_gid;
    const std::string Name = Pw.pw_name;
    std::vector<char> GrBuf;
    struct group Gr {};
    struct group *GrFound = nullptr;
    AskUserBase(GrBuf, [&](char *Data, size_t Size) { return ::getgrgid_r(Gid, &Gr, Data, Size, &GrFound); });
    if (GrFound)
        for (char **Member = Gr.gr_mem; Member && *Member; ++Member)
            if (Name != *Member)
                return std::nullopt;
    // Every user whose primary group it is.
    bool Shared = false;
    ::setpwent();
    for (;;) {
        struct passwd Other {};
        struct passwd *Next = nullptr;
        // A buffer too small keeps the entry for the next call.
        const int Got =
            AskUserBase(Buf, [&](char *Data, size_t Size) { return ::getpwent_r(&Other, Data, Size, &Next); });
        if (Got != 0 || !Next)
            break;
        if (Other.pw_gid == Gid && Other.pw_uid != Uid) {
            Shared = true;
            break;
        }
    }
    ::endpwent();
    return Shared ? std::nullopt : std::optional<gid_t>(Gid);
}

// The group entries of Was as the kernel applies them, by group: where its
// entries are consulted, the owning group's and every named group's under
// the mask (one group's two entries together); where not, only the owning
// group's, with the group bits (0 under a mask of 0).
std::map<gid_t, unsigned> GroupEntries(const TAcl &Was)
{
    std::map<gid_t, unsigned> Entries;
    if (!Was.Consulted()) {
        Entries[Was.GroupId] = Was.ModeGroup();
        return Entries;
    }
    const unsigned Mask = Was.ModeGroup();
    Entries[Was.GroupId] = Was.Group & Mask;
    for (const auto &[Gid, Perms] : Was.Groups)
        Entries[Gid] |= Perms & Mask;
    return Entries;
}

// Whether the members of Group keep their access to a file of ACL Was once
// it has Group and the entries of Was: it had an entry of its own, or the
// others' access it gives them is part of every group entry they may match
// besides.
bool KeepsItsMembers(const TAcl &Was, gid_t Group)
{
    const std::map<gid_t, unsigned> Entries = GroupEntries(Was);
    if (Entries.count(Group))
        return true;
    for (const auto &[Gid, Perms] : Entries)
        if (Was.Other & ~Perms)
            return false;
    return true;
}

// A with the mask the kernel needs to enforce its entries as they are: the
// union of the group class, which changes no entry's access, and r where
// that is 0, so that the entries are consulted and deny; none where it has
// no named entry.
TAcl WithMask(TAcl A)
{
    if (A.Users.empty() && A.Groups.empty()) {
        A.Mask = -1;
        return A;
    }
    unsigned Union = A.Group;
    for (const auto &[Uid, Perms] : A.Users)
        Union |= Perms;
    for (const auto &[Gid, Perms] : A.Groups)
        Union |= Perms;
    A.Mask = int(Union ? Union : 4u);
    return A;
}

// The ACL of a file whose owner and group are no longer those of the file it
// replaces, of ACL Was: every user but Saver has the access Was gave them,
// as the kernel decides it, and Saver, now the owner, too. The group entries
// come over as they applied, and the new group, where it had none, gives no
// more than the others had and every group entry any of its members may
// match besides, so that none of them gains. The old owner and every named
// user get an entry of their own only where the rest would give them
// another access than they had. Where no ACL can be kept and the group
// changes, the others get no more than the old group entries gave.
TAcl CarriedOver(const TAcl &Was, uid_t Saver, gid_t Group, const std::vector<gid_t> &SaverGroups)
{
    TAcl Now;
    Now.OwnerId = Saver;
    Now.GroupId = Group;
    Now.Owner = AccessIn(Was, Saver, SaverGroups);
    Now.Other = Was.Other;
    Now.Groups = GroupEntries(Was);
    unsigned Every = 7;
    for (const auto &[Gid, Perms] : Now.Groups)
        if (Gid != Group)
            Every &= Perms;
    if (const auto Own = Now.Groups.find(Group); Own != Now.Groups.end()) {
        Now.Group = Own->second;
        Now.Groups.erase(Own);
    } else {
        Now.Group = Now.Other & Every;
    }
    Now.BareOther = int(Now.Other & Every);
    // An entry that gives what its members get without it goes: the others'
    // access, part of every other group entry.
    for (auto G = Now.Groups.begin(); G != Now.Groups.end();) {
        bool Needed = G->second != Now.Other || (G->second & ~Now.Group) != 0;
        for (const auto &[Gid, Perms] : Now.Groups)
            Needed = Needed || (Gid != G->first && (G->second & ~Perms) != 0);
        G = Needed ? std::next(G) : Now.Groups.erase(G);
    }
    std::vector<uid_t> Named;
    if (Was.OwnerId != Saver)
        Named.push_back(Was.OwnerId);
    for (const auto &[Uid, Perms] : Was.Users)
        if (Uid != Saver && Uid != Was.OwnerId)
            Named.push_back(Uid);
    for (const uid_t Uid : Named) {
        const std::vector<gid_t> Groups = GroupsOfUser(Uid);
        const unsigned Had = AccessIn(Was, Uid, Groups);
        if (AccessIn(WithMask(Now), Uid, Groups) != Had)
            Now.Users[Uid] = Had;
    }
    return WithMask(Now);
}

// Gives the open file the permission bits Mode and no ACL (an ACL the
// folder's default gave it goes). 0, or the errno of the step that failed.
int SetBits(int Fd, mode_t Mode)
{
    if (acl_extended_fd(Fd) == 1) {
        const TAclPtr Plain(acl_from_mode(Mode));
        if (!Plain)
            return errno ? errno : ENOMEM;
        if (acl_set_fd(Fd, Plain.get()) != 0 && !NotKept(errno))
            return errno;
    }
    if (::fchmod(Fd, Mode) != 0 && errno != EPERM && errno != EOPNOTSUPP)
        return errno;
    return 0;
}

// Gives the open file A's access: its ACL, or only its permission bits where
// it needs no ACL or the file system keeps none. 0, or the errno of the step
// that failed.
int SetAccess(int Fd, const TAcl &A)
{
    if (A.Extended()) {
        const TAclPtr Acl = MakeAcl(A);
        if (!Acl)
            return errno ? errno : ENOMEM;
        if (acl_set_fd(Fd, Acl.get()) == 0)
            return 0;
        if (!NotKept(errno))
            return errno;
    }
    return SetBits(Fd, A.Mode());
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

TSaveTarget FindSaveTarget(const QByteArray &Path)
{
    TSaveTarget T;
    // Through links, the file they name is replaced, or made where the last
    // one names no file yet; the links stay.
    T.Target = FollowLinks(Path);
    if (T.Target.isEmpty()) {
        T.Error = errno;
        return T;
    }
    struct stat St {};
    T.Exists = ::lstat(T.Target.constData(), &St) == 0;
    if (!T.Exists)
        return T;
    T.Plain = S_ISREG(St.st_mode);
    if (S_ISDIR(St.st_mode))
        T.Error = EISDIR;
    // A file we may not write to stays as it is.
    else if (T.Plain && ::access(T.Target.constData(), W_OK) != 0)
        T.Error = errno;
    return T;
}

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
    // True for 0, else false with the errno kept.
    const auto Outcome = [this](int Error) {
        if (Error)
            FError = Error;
        return Error == 0;
    };
    if (Old < 0) {
        // As a file made with mode 0666 in the folder: the folder's default
        // ACL with the owner's, the mask's (the group's without a mask) and
        // the others' entries cut to rw, else 0666 less the umask.
        struct stat Is {};
        if (::fstat(FFd, &Is) != 0)
            return Outcome(errno);
        Is.st_mode = 0666 & ~CurrentUmask();
        TAcl New = FromStat(Is);
        const TAclPtr Default(acl_get_file(FolderOf(FTarget).constData(), ACL_TYPE_DEFAULT));
        TAcl Inherited = New;
        if (Default && acl_entries(Default.get()) > 0 && ReadAcl(Default.get(), Inherited)) {
            New = Inherited;
            New.Owner &= 6;
            New.Other &= 6;
            if (New.Mask >= 0)
                New.Mask &= 6;
            else
                New.Group &= 6;
        }
        return Outcome(SetAccess(FFd, New));
    }

    struct stat Was {};
    struct stat Is {};
    if (::fstat(Old, &Was) != 0 || ::fstat(FFd, &Is) != 0)
        return Outcome(errno);
    const bool Extended = acl_extended_fd(Old) == 1;
    TAcl WasAcl = FromStat(Was);
    if (Extended) {
        const TAclPtr Got(acl_get_fd(Old));
        if (!Got || !ReadAcl(Got.get(), WasAcl))
            return Outcome(errno ? errno : EIO);
    }
    // The old owner and group where this user may give them: root may give
    // both, anyone a group of their own.
    if (Is.st_uid != Was.st_uid && ::fchown(FFd, Was.st_uid, Was.st_gid) == 0) {
    } else if (Is.st_gid != Was.st_gid && ::fchown(FFd, uid_t(-1), Was.st_gid) != 0) {
        // Not one of this user's groups: the group the folder gave stands
        // where its members keep their access; else this user's private
        // group, which no one else is in.
        if (!KeepsItsMembers(WasAcl, Is.st_gid))
            if (const std::optional<gid_t> Own = PrivateGroupOf(::geteuid()); Own && *Own != Is.st_gid)
                if (::fchown(FFd, uid_t(-1), *Own) != 0) {
                    // Not this process's group after all: the folder's stands.
                }
    }
    if (::fstat(FFd, &Is) != 0)
        return Outcome(errno);
    int Error = 0;
    if (Is.st_uid == Was.st_uid && Is.st_gid == Was.st_gid) {
        // The same owner and group: exactly the old ACL, or the old bits
        // (never a setuid, setgid or sticky bit).
        const TAclPtr Acl(Extended ? acl_get_fd(Old) : nullptr);
        if (Extended && !Acl)
            return Outcome(errno);
        if (Acl && acl_set_fd(FFd, Acl.get()) == 0) {
        } else if (Acl && !NotKept(errno)) {
            Error = errno;
        } else {
            Error = SetBits(FFd, Was.st_mode & 0777);
        }
    } else {
        Error = SetAccess(FFd, CarriedOver(WasAcl, Is.st_uid, Is.st_gid, OwnGroups()));
    }
    if (Error)
        return Outcome(Error);
    CopyOtherAttributes(Old, FFd);
    return true;
}

bool TFreshFile::TakeTargetAccess(bool Exists)
{
    // Open to read its access from: for reading, or for writing where it
    // may only be written.
    int Old = -1;
    if (Exists) {
        Old = ::open(FTarget.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (Old < 0 && errno == EACCES)
            Old = ::open(FTarget.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (Old < 0 && errno != ENOENT) {
            FError = errno;
            return false;
        }
    }
    const bool Taken = TakeAccess(Old);
    if (Old >= 0)
        ::close(Old);
    return Taken;
}

bool TFreshFile::Commit(const std::function<bool()> &LastLook)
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
    if (LastLook && !LastLook()) {
        // No step failed: the caller's look knows why.
        FError = 0;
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

void TFreshFile::SetGroupsOf(TGroupsOf GroupsOf)
{
    GGroupsOf.store(GroupsOf);
}

void TFreshFile::SetPrivateGroupOf(TPrivateGroupOf PrivateGroupOf)
{
    GPrivateGroupOf.store(PrivateGroupOf);
}
