#pragma once
// Files that several users save over, one table generated from every
// combination that matters: the old file's group and others' bits in every
// relation, its ACL (none, named users and groups that grant or deny, a
// narrow mask, a mask of 0 that makes its entries inert), who saves it (its
// owner in or out of its group, a member, an "other" who may write, a user
// without a private group, root) and the folder (plain, setgid to another
// group, with a default ACL). The users sit in one or two groups each. Every
// user asks the system, access() as themselves, whether they may read and
// write each file before and after the save: nobody may gain, and nobody may
// lose but the members of a new group who had the others' access, where the
// save could give the file neither its old group, nor one whose members keep
// their access, nor the saver's private group. A saver who may not write the
// file cannot save it: the save fails and leaves it as it was.
// Root only: the saves and the looks run as other uids.
#include "common/freshfile.h"
#include "tests/support/aclbytes.h"
#include "tests/support/asuser.h"
#include "tests/support/fileaccess.h"
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace accesstable {

constexpr uid_t kRoot = 0, kAlice = 4201, kBob = 4202, kCarol = 4203, kDave = 4204, kErin = 4205, kFrank = 4206,
                kOscar = 4207, kSam = 4208, kUma = 4209;
constexpr gid_t kTeam = 4300, kSecret = 4301, kProj = 4302, kUsers = 4303;

// The users, each with their primary group first. Everyone but sam and uma
// has a private group of their own (gid = uid); those two share "users".
inline const std::vector<fileaccess::TUser> &People()
{
    static const std::vector<fileaccess::TUser> P = {
        {"alice", kAlice, {kAlice, kTeam}}, {"bob", kBob, {kBob, kTeam}},
        {"carol", kCarol, {kCarol, kTeam}}, {"dave", kDave, {kDave, kTeam, kProj}},
        {"erin", kErin, {kErin, kSecret}},  {"frank", kFrank, {kFrank, kProj}},
        {"oscar", kOscar, {kOscar}},        {"sam", kSam, {kUsers}},
        {"uma", kUma, {kUsers}},
    };
    return P;
}

inline const char *NameOf(uid_t Uid)
{
    for (const fileaccess::TUser &U : People())
        if (U.Uid == Uid)
            return U.Who;
    return Uid == kRoot ? "root" : "?";
}

inline const char *GroupName(gid_t Gid)
{
    switch (Gid) {
    case kTeam:
        return "team";
    case kSecret:
        return "secret";
    case kProj:
        return "proj";
    case kUsers:
        return "users";
    default:
        return NameOf(uid_t(Gid));
    }
}

// The groups of a user as the user database would tell them.
inline std::vector<gid_t> GroupsOf(uid_t Uid)
{
    for (const fileaccess::TUser &U : People())
        if (U.Uid == Uid)
            return U.Groups;
    return {gid_t(Uid)};
}

inline std::optional<gid_t> PrivateGroupOf(uid_t Uid)
{
    if (Uid == kSam || Uid == kUma)
        return std::nullopt;
    return gid_t(Uid);
}

inline bool InGroup(uid_t Uid, gid_t Gid)
{
    const std::vector<gid_t> G = GroupsOf(Uid);
    return std::find(G.begin(), G.end(), Gid) != G.end();
}

// While it lives, saves ask these users' groups and private groups here.
class TUserBase {
public:
    TUserBase()
    {
        TFreshFile::SetGroupsOf(&GroupsOf);
        TFreshFile::SetPrivateGroupOf(&PrivateGroupOf);
    }
    ~TUserBase()
    {
        TFreshFile::SetGroupsOf(nullptr);
        TFreshFile::SetPrivateGroupOf(nullptr);
    }
    TUserBase(const TUserBase &) = delete;
    TUserBase &operator=(const TUserBase &) = delete;
};

// The old file's ACL besides its owner's, group's and others' entries.
struct TShape {
    const char *Name;
    std::vector<std::pair<uid_t, unsigned>> Users;
    std::vector<std::pair<gid_t, unsigned>> Groups;
    int Mask; // -1: the union of the group class
    bool Acl;
};

inline const std::vector<TShape> &Shapes()
{
    static const std::vector<TShape> S = {
        {"", {}, {}, -1, false},
        {"u:bob:rw", {{kBob, 6}}, {}, -1, true},
        // Inert where the group's bits are 0.
        {"u:carol:---", {{kCarol, 0}}, {}, -1, true},
        {"g:proj:rw", {}, {{kProj, 6}}, -1, true},
        {"g:team:---", {}, {{kTeam, 0}}, -1, true},
        {"u:bob:rw g:team:---", {{kBob, 6}}, {{kTeam, 0}}, -1, true},
        {"u:dave:rw g:proj:rw m:r", {{kDave, 6}}, {{kProj, 6}}, 4, true},
        // The kernel consults none of these entries.
        {"u:bob:--- u:carol:--- g:team:--- g:proj:rw m:---", {{kBob, 0}, {kCarol, 0}}, {{kTeam, 0}, {kProj, 6}}, 0,
         true},
    };
    return S;
}

enum TFolder { kPlain, kSetgid, kDefaultAcl };

inline const char *FolderName(TFolder F)
{
    return F == kPlain ? "plain" : F == kSetgid ? "setgid proj" : "default ACL";
}

// One old file, alice's, and one save over it.
struct TCase {
    gid_t Group;
    unsigned Owner, G, O; // the owner's, the group's (ACL_GROUP_OBJ) and the others' bits
    const TShape *Shape;
    uid_t Saver;
    TFolder Folder;

    unsigned Mask() const
    {
        if (!Shape->Acl)
            return G;
        if (Shape->Mask >= 0)
            return unsigned(Shape->Mask);
        unsigned M = G;
        for (const auto &U : Shape->Users)
            M |= U.second;
        for (const auto &Gr : Shape->Groups)
            M |= Gr.second;
        return M;
    }
    mode_t Mode() const { return mode_t(Owner << 6 | Mask() << 3 | O); }
    // The group entries the kernel applies, as a save carries them: under
    // an ACL whose mask is 0 only the group's bits count.
    std::map<gid_t, unsigned> Entries() const
    {
        std::map<gid_t, unsigned> E;
        if (!Shape->Acl || Mask() == 0) {
            E[Group] = Mask();
            return E;
        }
        E[Group] = G & Mask();
        for (const auto &Gr : Shape->Groups)
            E[Gr.first] |= Gr.second & Mask();
        return E;
    }
    bool Named(uid_t Uid) const
    {
        return std::any_of(Shape->Users.begin(), Shape->Users.end(), [Uid](const auto &U) { return U.first == Uid; });
    }
    // The group the saved file gets: the old one where the saver may give
    // it; else the folder's where its members keep their access; else the
    // saver's private group; else the folder's.
    gid_t NewGroup() const
    {
        if (Saver == kRoot || InGroup(Saver, Group))
            return Group;
        const gid_t Folders = Folder == kSetgid ? kProj : GroupsOf(Saver).front();
        const std::map<gid_t, unsigned> E = Entries();
        const bool Keeps =
            E.count(Folders) || std::all_of(E.begin(), E.end(), [this](const auto &P) { return (O & ~P.second) == 0; });
        if (Keeps)
            return Folders;
        return PrivateGroupOf(Saver).value_or(Folders);
    }
    // What every carried group entry gives.
    unsigned Every() const
    {
        unsigned All = 7;
        for (const auto &P : Entries())
            All &= P.second;
        return All;
    }
    // Whether User may lose access: a member of a new group that had no
    // entry, who had the others' access.
    bool MayLose(uid_t User) const
    {
        const gid_t New = NewGroup();
        if (New == Group || Entries().count(New) || User == Saver || User == kAlice || Named(User) ||
            !InGroup(User, New))
            return false;
        for (const auto &P : Entries())
            if (InGroup(User, P.first))
                return false;
        return true;
    }
    QString Name() const
    {
        return QStringLiteral("alice:%1 %2%3%4, %5 folder, by %6")
            .arg(QLatin1String(GroupName(Group)))
            .arg(unsigned(Mode()), 4, 8, QLatin1Char('0'))
            .arg(Shape->Acl ? QStringLiteral(" g::") + QLatin1Char("-r"[(G >> 2) & 1]) +
                                  QLatin1Char("-w"[(G >> 1) & 1]) + QStringLiteral(" ")
                            : QString())
            .arg(QLatin1String(Shape->Name))
            .arg(QLatin1String(FolderName(Folder)))
            .arg(QLatin1String(NameOf(Saver)));
    }
};

// Every case: each old file (the modes, each without and with each ACL)
// saved in each of these ways.
inline const std::vector<TCase> &Cases()
{
    static const std::vector<TCase> C = [] {
        const struct {
            gid_t Group;
            uid_t Saver;
            TFolder Folder;
        } Saves[] = {
            // The owner, in the file's group: it stays exactly as it was.
            {kTeam, kAlice, kPlain},
            {kTeam, kAlice, kDefaultAcl},
            // The owner, not in it.
            {kSecret, kAlice, kPlain},
            {kProj, kAlice, kPlain},
            {kSecret, kAlice, kSetgid},
            // A member: the group stays, the owner changes.
            {kTeam, kBob, kPlain},
            {kProj, kDave, kDefaultAcl},
            {kSecret, kErin, kSetgid},
            // An "other" who may write.
            {kSecret, kBob, kPlain},
            {kSecret, kBob, kSetgid},
            {kSecret, kCarol, kDefaultAcl},
            {kProj, kBob, kDefaultAcl},
            {kTeam, kErin, kSetgid},
            // One whose primary group is shared: no private group.
            {kSecret, kSam, kPlain},
            {kSecret, kSam, kSetgid},
            {kSecret, kRoot, kSetgid},
        };
        std::vector<std::array<unsigned, 3>> Modes;
        for (const unsigned G : {0u, 4u, 6u})
            for (const unsigned O : {0u, 2u, 4u, 6u})
                Modes.push_back({6, G, O});
        Modes.push_back({0, 0, 6});
        std::vector<TCase> All;
        for (const auto &S : Saves)
            for (const TShape &Shape : Shapes())
                for (const auto &M : Modes)
                    All.push_back({S.Group, M[0], M[1], M[2], &Shape, S.Saver, S.Folder});
        return All;
    }();
    return C;
}

inline QByteArray AclOf(const TCase &C)
{
    using namespace aclbytes;
    QByteArray B = Acl({{kUserObj, C.Owner, kNoId}});
    const auto Add = [&B](uint32_t Tag, unsigned Perms, uint32_t Id) {
        QByteArray E = Acl({{Tag, Perms, Id}});
        B += E.mid(4);
    };
    for (const auto &U : C.Shape->Users)
        Add(kUser, U.second, U.first);
    Add(kGroupObj, C.G, kNoId);
    for (const auto &G : C.Shape->Groups)
        Add(kGroup, G.second, G.first);
    Add(kMask, C.Mask(), kNoId);
    Add(kOther, C.O, kNoId);
    return B;
}

// What access() and an open for reading and writing answer User for each
// of Paths, three characters a path ("rwo", "r--", ...), asked in one forked
// child that is that user.
inline std::vector<QString> LooksOf(const std::vector<QByteArray> &Paths, const fileaccess::TUser &User)
{
    const QString All = asuser::InChild(
        [&Paths] {
            QString Out;
            for (const QByteArray &P : Paths) {
                Out += QLatin1Char(::access(P.constData(), R_OK) == 0 ? 'r' : '-');
                Out += QLatin1Char(::access(P.constData(), W_OK) == 0 ? 'w' : '-');
                const int Fd = ::open(P.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
                Out += QLatin1Char(Fd >= 0 ? 'o' : '-');
                if (Fd >= 0)
                    ::close(Fd);
            }
            return Out;
        },
        User.Uid, User.Groups.front(), User.Groups);
    std::vector<QString> Looks;
    for (qsizetype At = 0; At + 3 <= All.size(); At += 3)
        Looks.push_back(All.mid(At, 3));
    EXPECT_EQ(Looks.size(), Paths.size()) << User.Who << ": " << All.left(40).toStdString();
    Looks.resize(Paths.size(), QStringLiteral("???"));
    return Looks;
}

inline QString Bits(unsigned P)
{
    return QString(QLatin1Char(P & 4 ? 'r' : '-')) + QLatin1Char(P & 2 ? 'w' : '-');
}

inline unsigned BitsOf(const QString &Look)
{
    return (Look.startsWith(QLatin1Char('r')) ? 4u : 0u) | (Look.mid(1, 1) == QStringLiteral("w") ? 2u : 0u);
}

// Makes the file Path as root, with content the save can read.
using TMake = std::function<void(const QString &Path)>;
// Saves over Path as the user the process is: empty when it went well, else
// the message.
using TSave = std::function<QString(const QString &Path)>;
// Looks at the saved file as root (the saver may be one who may only write
// it): empty when it holds what the save wrote, else what is wrong.
using TCheck = std::function<QString(const QString &Path)>;

struct TKind {
    const char *Name;
    QString FileName;
    TMake Make;
    TSave Save;
    TCheck Check;
    // The saver must open the file for reading and writing (a base, whose
    // records are copied), else only write it.
    bool NeedsRead = false;
    // The save runs in this process for a while (a print, which a forked
    // child cannot paint), else in a forked child.
    bool InProcess = false;
    // The cases taken; null: all.
    std::function<bool(const TCase &)> Take;
};

// Runs the cases of Kind in folders of their own under Parent; prints a
// line per case ("as before", or whose access changed from what to what)
// and the counts.
inline void Run(const TKind &Kind, const QString &Parent)
{
    using namespace aclbytes;
    ASSERT_TRUE(asuser::IsRoot());
    const TUserBase Users;
    const QByteArray ParentName = QFile::encodeName(Parent);
    ASSERT_EQ(::chmod(ParentName.constData(), 0755), 0);
    const QString Template = Parent + QStringLiteral("/template");
    Kind.Make(Template);
    if (::testing::Test::HasFatalFailure())
        return;
    QFile T(Template);
    ASSERT_TRUE(T.open(QIODevice::ReadOnly));
    const QByteArray Content = T.readAll();
    T.close();
    const QByteArray FolderAcl = Acl({{kUserObj, 7, kNoId},
                                      {kUser, 7, kOscar},
                                      {kGroupObj, 5, kNoId},
                                      {kGroup, 7, kProj},
                                      {kMask, 7, kNoId},
                                      {kOther, 5, kNoId}});

    std::vector<const TCase *> Taken;
    for (const TCase &C : Cases())
        if (!Kind.Take || Kind.Take(C))
            Taken.push_back(&C);
    std::vector<QByteArray> Paths;
    std::vector<struct stat> Old;
    std::vector<QByteArray> OldAcl;
    for (const TCase *C : Taken) {
        const QByteArray Folder = ParentName + "/c" + QByteArray::number(qsizetype(Paths.size()));
        ASSERT_EQ(::mkdir(Folder.constData(), 0777), 0);
        ASSERT_EQ(::chown(Folder.constData(), 0, C->Folder == kSetgid ? kProj : 0), 0);
        ASSERT_EQ(::chmod(Folder.constData(), C->Folder == kSetgid ? 02777 : 0777), 0);
        if (C->Folder == kDefaultAcl && !SetXattr(Folder, kDefault, FolderAcl))
            GTEST_SKIP() << "this file system keeps no ACLs: " << std::strerror(errno);
        const QByteArray P = Folder + '/' + QFile::encodeName(Kind.FileName);
        QFile F(QFile::decodeName(P));
        ASSERT_TRUE(F.open(QIODevice::WriteOnly) && F.write(Content) == Content.size());
        F.close();
        ASSERT_EQ(::chown(P.constData(), kAlice, C->Group), 0);
        ASSERT_TRUE(::removexattr(P.constData(), kAccess) == 0 || errno == ENODATA);
        ASSERT_EQ(::chmod(P.constData(), C->Mode()), 0);
        if (C->Shape->Acl && !SetXattr(P, kAccess, AclOf(*C)))
            GTEST_SKIP() << "this file system keeps no ACLs: " << std::strerror(errno);
        Paths.push_back(P);
        Old.push_back(StatOf(QFile::decodeName(P)));
        OldAcl.push_back(XattrOf(P, kAccess));
        ASSERT_EQ(Old.back().st_mode & 07777, C->Mode()) << C->Name().toStdString();
    }

    std::vector<std::vector<QString>> Before;
    for (const fileaccess::TUser &U : People())
        Before.push_back(LooksOf(Paths, U));
    const auto SaverIndex = [](uid_t Saver) {
        for (size_t I = 0; I < People().size(); ++I)
            if (People()[I].Uid == Saver)
                return I;
        return People().size();
    };

    // Each saver's saves one after the other in one child (or in this
    // process while it is that user), the answers apart by a record
    // separator.
    std::vector<QString> Saved(Taken.size());
    std::vector<uid_t> Savers;
    for (const TCase *C : Taken)
        if (std::find(Savers.begin(), Savers.end(), C->Saver) == Savers.end())
            Savers.push_back(C->Saver);
    for (const uid_t Saver : Savers) {
        std::vector<size_t> Mine;
        for (size_t N = 0; N < Taken.size(); ++N)
            if (Taken[N]->Saver == Saver)
                Mine.push_back(N);
        const std::vector<gid_t> Groups = Saver ? GroupsOf(Saver) : std::vector<gid_t>{0};
        const auto SaveAll = [&] {
            QStringList Answers;
            for (const size_t N : Mine)
                Answers << Kind.Save(QFile::decodeName(Paths[N]));
            return Answers.join(QChar(0x1E));
        };
        const QString All = Kind.InProcess ? asuser::AsUserForAWhile(SaveAll, Saver, Groups.front(), Groups)
                                           : asuser::InChild(SaveAll, Saver, Groups.front(), Groups);
        const QStringList Answers = All.split(QChar(0x1E));
        EXPECT_EQ(size_t(Answers.size()), Mine.size()) << NameOf(Saver) << ": " << All.left(80).toStdString();
        for (size_t I = 0; I < Mine.size(); ++I)
            Saved[Mine[I]] = I < size_t(Answers.size()) ? Answers[qsizetype(I)] : All;
    }

    std::vector<std::vector<QString>> After;
    for (const fileaccess::TUser &U : People())
        After.push_back(LooksOf(Paths, U));

    int Refused = 0, Changing = 0, Cells = 0, Losing = 0, Faults = 0;
    for (size_t N = 0; N < Taken.size(); ++N) {
        const TCase &C = *Taken[N];
        SCOPED_TRACE(C.Name().toStdString());
        const size_t S = SaverIndex(C.Saver);
        const QString SaverLook = S < People().size() ? Before[S][N] : QStringLiteral("rwo");
        const bool May = Kind.NeedsRead ? SaverLook.at(2) == QLatin1Char('o') : SaverLook.at(1) == QLatin1Char('w');
        const struct stat New = StatOf(QFile::decodeName(Paths[N]));
        const QByteArray NewAcl = XattrOf(Paths[N], kAccess);
        QString Changed;
        QString Wrong;
        for (size_t U = 0; U < People().size(); ++U) {
            const QString Was = Before[U][N].left(2);
            const QString Is = After[U][N].left(2);
            const uid_t Uid = People()[U].Uid;
            const QString Want = May && C.MayLose(Uid) ? Bits(BitsOf(Was) & C.Every()) : Was;
            if (Is != Was) {
                ++Cells;
                Changed += QStringLiteral(" %1 %2->%3").arg(QLatin1String(People()[U].Who), Was, Is);
            }
            if (Is != Want)
                Wrong += QStringLiteral(" %1 %2->%3 (not %4)").arg(QLatin1String(People()[U].Who), Was, Is, Want);
        }
        if (!Changed.isEmpty())
            ++Changing;
        if (!Wrong.isEmpty())
            ++Faults;
        else if (!Changed.isEmpty())
            ++Losing;
        EXPECT_TRUE(Wrong.isEmpty()) << "access changed:" << Wrong.toStdString();
        QString Outcome;
        if (!May) {
            ++Refused;
            EXPECT_FALSE(Saved[N].isEmpty()) << "a save by a user who may not write it";
            EXPECT_EQ(New.st_ino, Old[N].st_ino) << "the file was replaced";
            EXPECT_EQ(New.st_mode, Old[N].st_mode);
            EXPECT_EQ(New.st_uid, Old[N].st_uid);
            EXPECT_EQ(New.st_gid, Old[N].st_gid);
            EXPECT_EQ(NewAcl, OldAcl[N]);
            QFile F(QFile::decodeName(Paths[N]));
            EXPECT_TRUE(F.open(QIODevice::ReadOnly) && F.readAll() == Content) << "the file's bytes changed";
            Outcome = QStringLiteral("refused: ") + Saved[N];
        } else {
            EXPECT_EQ(Saved[N].toStdString(), "") << "the save failed";
            EXPECT_EQ(Kind.Check(QFile::decodeName(Paths[N])).toStdString(), "");
            EXPECT_NE(New.st_ino, Old[N].st_ino) << "replaced by a rename";
            EXPECT_EQ(New.st_uid, C.Saver ? C.Saver : kAlice);
            EXPECT_EQ(New.st_gid, C.NewGroup());
            EXPECT_EQ(New.st_mode & 07000, mode_t(0));
            if (C.Saver == kRoot || (C.Saver == kAlice && InGroup(kAlice, C.Group))) {
                EXPECT_EQ(New.st_mode & 07777, Old[N].st_mode & 07777) << std::oct << (New.st_mode & 07777);
                EXPECT_EQ(AclText(NewAcl).toStdString(), AclText(OldAcl[N]).toStdString());
            }
            Outcome = QStringLiteral("%1 (-> %2:%3 %4 %5)")
                          .arg(Changed.isEmpty() ? QStringLiteral("as before") : QStringLiteral("changed:") + Changed,
                               QLatin1String(NameOf(New.st_uid)), QLatin1String(GroupName(New.st_gid)))
                          .arg(unsigned(New.st_mode & 07777), 4, 8, QLatin1Char('0'))
                          .arg(QString::fromLatin1(AclText(NewAcl)));
        }
        std::printf("%s, %s: %s\n", Kind.Name, qPrintable(C.Name()), qPrintable(Outcome));
    }
    std::printf("%s: %zu cases, %d refused, %d saves changed someone's access (%d cells, %d as documented, %d "
                "not)\n",
                Kind.Name, Taken.size(), Refused, Changing, Cells, Losing, Faults);
}

} // namespace accesstable
