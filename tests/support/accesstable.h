#pragma once
// One file saved over by its owner, by a colleague and by root, in a plain
// folder and in a folder whose files take its group (setgid), with the old
// file's group one the saver may give or not, with an ACL and without: every
// user but the saver must keep the access they had. Each case makes the old
// file as root, saves over it in a child that is the saver, and asks the
// system, as each user, whether they may read and write it before and after.
// Root only: the saves and the looks run as other uids.
#include "common/freshfile.h"
#include "tests/support/aclbytes.h"
#include "tests/support/asuser.h"
#include "tests/support/fileaccess.h"
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>
#include <cstdio>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace accesstable {

// alice owns the old file; bob is her colleague in the team; dave has an
// entry of his own in the old file's ACL; erin is a member of the old file's
// group, frank of the group the new file gets; oscar is none of these.
constexpr uid_t kAlice = 4201, kBob = 4202, kDave = 4204, kErin = 4205, kFrank = 4206, kOscar = 4207;
constexpr gid_t kTeam = 4300, kSecret = 4301, kProj = 4302;

// The groups of the users who own files here, as the user database would
// tell them: a save asks it whether the old owner keeps their access
// through a group.
inline std::vector<gid_t> GroupsOf(uid_t Uid)
{
    if (Uid == kAlice || Uid == kBob)
        return {gid_t(Uid), kTeam};
    return {gid_t(Uid)};
}

// While it lives, saves take the users' groups from GroupsOf.
class TUserBase {
public:
    TUserBase() { TFreshFile::SetGroupsOf(&GroupsOf); }
    ~TUserBase() { TFreshFile::SetGroupsOf(nullptr); }
    TUserBase(const TUserBase &) = delete;
    TUserBase &operator=(const TUserBase &) = delete;
};

// alice's rw, bob's rw, dave's read, the group's read: 0660 with a mask of rw.
inline QByteArray OldAcl()
{
    using namespace aclbytes;
    return Acl({{kUserObj, 6, kNoId},
                {kUser, 6, kBob},
                {kUser, 4, kDave},
                {kGroupObj, 4, kNoId},
                {kMask, 6, kNoId},
                {kOther, 0, kNoId}});
}

// dave's rw and the group's rw under a mask of read: both may only read.
inline QByteArray NarrowMaskAcl()
{
    using namespace aclbytes;
    return Acl({{kUserObj, 6, kNoId}, {kUser, 6, kDave}, {kGroupObj, 6, kNoId}, {kMask, 4, kNoId}, {kOther, 0, kNoId}});
}

struct TCase {
    const char *What;
    uid_t Saver;        // 0: root
    bool SetgidFolder;  // a 2777 folder of group proj, else 0777
    gid_t OldGroup;
    gid_t NewGroup;     // the group the saved file has
    mode_t OldMode;     // when the old file has no ACL
    QByteArray (*Acl)(); // the old file's ACL; null: none
    bool Same;          // the saved file has the old one's mode and ACL
};

inline const std::vector<TCase> &Cases()
{
    static const std::vector<TCase> C = {
        {"owner, group kept, no ACL", kAlice, false, kTeam, kTeam, 0660, nullptr, true},
        {"owner, group kept, ACL", kAlice, false, kTeam, kTeam, 0, OldAcl, true},
        {"owner, group not settable, no ACL", kAlice, false, kSecret, kAlice, 0640, nullptr, false},
        {"owner, group not settable, ACL", kAlice, false, kSecret, kAlice, 0, OldAcl, false},
        {"owner, group not settable, ACL with a narrow mask", kAlice, false, kSecret, kAlice, 0, NarrowMaskAcl,
         false},
        {"owner, setgid folder, no ACL", kAlice, true, kSecret, kProj, 0640, nullptr, false},
        {"owner, setgid folder, ACL", kAlice, true, kSecret, kProj, 0, OldAcl, false},
        // A teammate's save in a team folder of 0664 files adds no entry.
        {"colleague, group kept, no ACL", kBob, false, kTeam, kTeam, 0664, nullptr, true},
        {"colleague, group kept, ACL", kBob, false, kTeam, kTeam, 0, OldAcl, false},
        {"colleague, group not settable, no ACL", kBob, false, kSecret, kBob, 0666, nullptr, false},
        {"colleague, group not settable, ACL", kBob, false, kSecret, kBob, 0, OldAcl, false},
        {"colleague, setgid folder, no ACL", kBob, true, kSecret, kProj, 0666, nullptr, false},
        {"colleague, setgid folder, ACL", kBob, true, kSecret, kProj, 0, OldAcl, false},
        {"root, setgid folder, ACL", 0, true, kSecret, kSecret, 0, OldAcl, true},
    };
    return C;
}

inline std::vector<fileaccess::TUser> LookersOf(const TCase &C)
{
    return {{"old owner", kAlice, GroupsOf(kAlice)},
            {"old group", kErin, {kErin, C.OldGroup}},
            {"new group", kFrank, {kFrank, C.NewGroup}},
            {"named user", kDave, {kDave}},
            {"outsider", kOscar, {kOscar}}};
}

// Makes the file Path as root, with content the save can read.
using TMake = std::function<void(const QString &Path)>;
// Saves over Path as the user the child is: empty when it went well, else
// the message.
using TSave = std::function<QString(const QString &Path)>;

// Runs every case in its own folder under Parent and prints a line per case:
// "as before", or whose access changed from what to what. The save runs in a
// forked child, or, InProcess, in this process for a while (a print, which
// a child cannot paint).
inline void Run(const char *Kind, const QString &Parent, const QString &FileName, const TMake &Make,
                const TSave &Save, bool InProcess = false)
{
    using namespace aclbytes;
    ASSERT_TRUE(asuser::IsRoot());
    const TUserBase Users;
    ASSERT_EQ(::chmod(QFile::encodeName(Parent).constData(), 0755), 0);
    int N = 0;
    for (const TCase &C : Cases()) {
        SCOPED_TRACE(C.What);
        const QString Folder = Parent + QStringLiteral("/case%1").arg(++N);
        ASSERT_TRUE(QDir().mkdir(Folder));
        const QByteArray FolderName = QFile::encodeName(Folder);
        ASSERT_EQ(::chown(FolderName.constData(), 0, C.SetgidFolder ? kProj : 0), 0);
        ASSERT_EQ(::chmod(FolderName.constData(), C.SetgidFolder ? 02777 : 0777), 0);
        const QString P = Folder + QLatin1Char('/') + FileName;
        const QByteArray Name = QFile::encodeName(P);
        Make(P);
        ASSERT_EQ(::chown(Name.constData(), kAlice, C.OldGroup), 0);
        ASSERT_TRUE(::removexattr(Name.constData(), kAccess) == 0 || errno == ENODATA);
        ASSERT_EQ(::chmod(Name.constData(), C.Acl ? 0640 : C.OldMode), 0);
        if (C.Acl && !SetXattr(Name, kAccess, C.Acl()))
            GTEST_SKIP() << "this file system keeps no ACLs: " << std::strerror(errno);
        const struct stat Old = StatOf(P);
        const QByteArray OldXattr = XattrOf(Name, kAccess);

        const std::vector<fileaccess::TUser> Lookers = LookersOf(C);
        std::vector<QString> Before;
        for (const fileaccess::TUser &U : Lookers)
            Before.push_back(fileaccess::AccessOf(Name, U));

        const std::vector<gid_t> SaverGroups = C.Saver ? GroupsOf(C.Saver) : std::vector<gid_t>{0};
        const auto SaveIt = [&] { return Save(P); };
        const QString Saved = InProcess ? asuser::AsUserForAWhile(SaveIt, C.Saver, SaverGroups.front(), SaverGroups)
                                        : asuser::InChild(SaveIt, C.Saver, SaverGroups.front(), SaverGroups);
        ASSERT_EQ(Saved.toStdString(), "") << "the save failed";

        const struct stat New = StatOf(P);
        EXPECT_NE(New.st_ino, Old.st_ino) << "replaced by a rename";
        EXPECT_EQ(New.st_uid, C.Saver ? C.Saver : kAlice);
        EXPECT_EQ(New.st_gid, C.NewGroup);
        EXPECT_EQ(New.st_mode & 07000, mode_t(0));
        QString Changed;
        for (size_t I = 0; I < Lookers.size(); ++I) {
            const QString After = fileaccess::AccessOf(Name, Lookers[I]);
            EXPECT_EQ(After.toStdString(), Before[I].toStdString()) << Lookers[I].Who;
            if (After != Before[I])
                Changed += QStringLiteral(" %1 %2->%3").arg(QString::fromLatin1(Lookers[I].Who), Before[I], After);
        }
        if (C.Same) {
            EXPECT_EQ(New.st_mode & 07777, Old.st_mode & 07777) << std::oct << (New.st_mode & 07777);
            EXPECT_EQ(XattrOf(Name, kAccess).toHex(' ').toStdString(), OldXattr.toHex(' ').toStdString());
        }
        std::printf("%s, %s: %s (%o %s -> %u:%u %o %s)\n", Kind, C.What,
                    Changed.isEmpty() ? "as before" : qPrintable(QStringLiteral("changed:") + Changed),
                    unsigned(Old.st_mode & 07777), AclText(OldXattr).constData(), unsigned(New.st_uid),
                    unsigned(New.st_gid), unsigned(New.st_mode & 07777), AclText(XattrOf(Name, kAccess)).constData());
    }
}

} // namespace accesstable
