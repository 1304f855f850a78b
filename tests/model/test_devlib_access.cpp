// Device base files that several users save: whoever saves, every other user
// keeps exactly the access they had to the base.
#include "tests/support/libfamily.h"
#include "tests/support/accesstable.h"
#include "tests/support/aclbytes.h"
#include "tests/support/asuser.h"
#include "tests/support/fileaccess.h"
#include "common/exceptions.h"
#include "model/devlib.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <QStringList>
#include <memory>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::unique_ptr<TDevice> Device(const QString &Name, int32_t Value)
{
    std::unique_ptr<TDevice> D = TDevice::CreateNamed(TLibDevice::StaticClass(), Name);
    static_cast<TLibDevice *>(D.get())->Value = Value;
    return D;
}

// One configuration more in the base at Path: empty when it went well, else
// the library's message.
QString AppendTo(const QString &Path, const QString &Name)
{
    try {
        TDeviceLibrary(Path).StoreDevice(-1, *Device(Name, 1));
    } catch (const Exception &E) {
        return E.Message();
    }
    return QString();
}

class BaseAccess : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterLibFamily();
        ASSERT_TRUE(Dir.isValid());
        if (!asuser::IsRoot())
            GTEST_SKIP() << "only root can save as other users";
    }
    QTemporaryDir Dir;
};

} // namespace

TEST_F(BaseAccess, EveryUserButTheSaverKeepsTheirAccessToTheBase)
{
    accesstable::TKind Kind;
    Kind.Name = "base";
    Kind.FileName = QStringLiteral("team.qcf");
    Kind.Make = [](const QString &P) { ASSERT_EQ(AppendTo(P, QStringLiteral("first")).toStdString(), ""); };
    Kind.Save = [](const QString &P) { return AppendTo(P, QStringLiteral("second")); };
    Kind.Check = [](const QString &P) {
        return TDeviceLibrary(P).Count() == 2 ? QString() : QStringLiteral("the base holds no second entry");
    };
    // The records are copied from the old file.
    Kind.NeedsRead = true;
    accesstable::Run(Kind, Dir.path());
}

// Two colleagues saving one base in turn, again and again: each save carries
// the other's access in an entry of their own, and entries of the owners
// before do not pile up.
TEST_F(BaseAccess, SavesInTurnLeaveNoPileOfEntries)
{
    using namespace accesstable;
    using namespace aclbytes;
    const accesstable::TUserBase Users;
    ASSERT_EQ(::chmod(QFile::encodeName(Dir.path()).constData(), 0755), 0);
    const QString Folder = Dir.filePath(QStringLiteral("team"));
    ASSERT_TRUE(QDir().mkdir(Folder));
    ASSERT_EQ(::chown(QFile::encodeName(Folder).constData(), 0, kTeam), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(Folder).constData(), 02775), 0);
    const QString P = Folder + QStringLiteral("/alice.qcf");
    const QByteArray Name = QFile::encodeName(P);
    ASSERT_EQ(AppendTo(P, QStringLiteral("first")).toStdString(), "");
    ASSERT_EQ(::chown(Name.constData(), kAlice, kTeam), 0);
    // alice's private base, which bob may read and write.
    ASSERT_EQ(::chmod(Name.constData(), 0600), 0);
    const QByteArray First =
        Acl({{kUserObj, 6, kNoId}, {kUser, 6, kBob}, {kGroupObj, 0, kNoId}, {kMask, 6, kNoId}, {kOther, 0, kNoId}});
    if (!SetXattr(Name, kAccess, First))
        GTEST_SKIP() << "this file system keeps no ACLs: " << std::strerror(errno);
    // bob's, which alice may read and write.
    const QByteArray Second =
        Acl({{kUserObj, 6, kNoId}, {kUser, 6, kAlice}, {kGroupObj, 0, kNoId}, {kMask, 6, kNoId}, {kOther, 0, kNoId}});
    const fileaccess::TUser Carol{"carol, of the team", 4203, {4203, kTeam}};
    for (int Turn = 0; Turn < 4; ++Turn) {
        SCOPED_TRACE(Turn);
        const uid_t Saver = Turn % 2 ? kAlice : kBob;
        const QString Saved = asuser::InChild([&] { return AppendTo(P, QStringLiteral("n%1").arg(Turn)); }, Saver,
                                              Saver, GroupsOf(Saver));
        ASSERT_EQ(Saved.toStdString(), "");
        EXPECT_EQ(StatOf(P).st_uid, Saver);
        EXPECT_EQ(StatOf(P).st_gid, kTeam);
        EXPECT_EQ(XattrOf(Name, kAccess).toHex(' ').toStdString(),
                  (Saver == kBob ? Second : First).toHex(' ').toStdString());
        EXPECT_EQ(fileaccess::AccessOf(Name, {"alice", kAlice, GroupsOf(kAlice)}), QStringLiteral("rw"));
        EXPECT_EQ(fileaccess::AccessOf(Name, {"bob", kBob, GroupsOf(kBob)}), QStringLiteral("rw"));
        EXPECT_EQ(fileaccess::AccessOf(Name, Carol), QStringLiteral("--"));
    }
    EXPECT_EQ(TDeviceLibrary(P).Count(), 5);
}

// A file system that keeps no ACLs (ramfs, mounted in a mount namespace of
// a child's own): where the group changes, the new group's and the others'
// bits give no more than the old group had, so nobody gains; the old group's
// members keep what the others had too, and the rest what the old group had
// too.
TEST_F(BaseAccess, WhereNoAclIsKeptNobodyGains)
{
    using namespace accesstable;
    const accesstable::TUserBase Users;
    ASSERT_EQ(::chmod(QFile::encodeName(Dir.path()).constData(), 0755), 0);
    const QByteArray Mount = QFile::encodeName(Dir.filePath(QStringLiteral("noacl")));
    ASSERT_EQ(::mkdir(Mount.constData(), 0755), 0);
    const struct {
        uid_t Saver;
        gid_t Group;
        mode_t Mode;
    } Cases[] = {
        // alice's own save, of a group not hers: the secret group's rw is
        // not given to her own group; its members lose it.
        {kAlice, kSecret, 0660},
        // A teammate's save: everything as it was.
        {kBob, kTeam, 0664},
        // Others may write, the group only read: the secret group's members
        // keep read and gain nothing, the others keep read only.
        {kBob, kSecret, 0646},
        {kBob, kSecret, 0006},
        // sam's group is shared with uma: it gets no more than the old group.
        {kSam, kSecret, 0646},
    };
    const QByteArray SomeAcl = aclbytes::Acl({{aclbytes::kUserObj, 6, aclbytes::kNoId},
                                              {aclbytes::kUser, 6, kBob},
                                              {aclbytes::kGroupObj, 4, aclbytes::kNoId},
                                              {aclbytes::kMask, 6, aclbytes::kNoId},
                                              {aclbytes::kOther, 0, aclbytes::kNoId}});
    const QString Answer = asuser::InChild(
        [&] {
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("none", Mount.constData(), "ramfs", 0, nullptr) != 0 || ::chmod(Mount.constData(), 0777) != 0)
                return QStringLiteral("<no mount>");
            QStringList Out;
            int N = 0;
            for (const auto &C : Cases) {
                const QString P = QFile::decodeName(Mount) + QStringLiteral("/base%1.qcf").arg(++N);
                const QByteArray Name = QFile::encodeName(P);
                if (!AppendTo(P, QStringLiteral("first")).isEmpty() ||
                    ::chown(Name.constData(), kAlice, C.Group) != 0 || ::chmod(Name.constData(), C.Mode) != 0)
                    return QStringLiteral("<no old file>");
                if (aclbytes::SetXattr(Name, aclbytes::kAccess, SomeAcl))
                    return QStringLiteral("<keeps ACLs>");
                std::vector<QString> Before;
                for (const fileaccess::TUser &U : People())
                    Before.push_back(fileaccess::AccessOf(Name, U));
                const std::vector<gid_t> Groups = GroupsOf(C.Saver);
                const QString Saved = asuser::InChild([&] { return AppendTo(P, QStringLiteral("second")); }, C.Saver,
                                                      Groups.front(), Groups);
                struct stat St {};
                ::lstat(Name.constData(), &St);
                QString Line = QStringLiteral("%1 %2:%3 %4")
                                   .arg(Saved.isEmpty() ? QStringLiteral("saved") : Saved)
                                   .arg(QLatin1String(NameOf(St.st_uid)))
                                   .arg(QLatin1String(GroupName(St.st_gid)))
                                   .arg(St.st_mode & 07777, 4, 8, QLatin1Char('0'));
                // Who lost what, and who gained.
                QString Lost;
                for (size_t U = 0; U < People().size(); ++U) {
                    const QString Is = fileaccess::AccessOf(Name, People()[U]);
                    if (Is != Before[U])
                        Line += QStringLiteral(" %1 %2->%3")
                                    .arg(QLatin1String(People()[U].Who), Before[U], Is);
                    for (int Bit = 0; Bit < 2; ++Bit)
                        if (Is.at(Bit) != QLatin1Char('-') && Before[U].at(Bit) == QLatin1Char('-'))
                            Line += QStringLiteral(" (gained)");
                }
                Out << Line;
            }
            return Out.join(QStringLiteral("; "));
        },
        0, 0);
    if (Answer == QStringLiteral("<no mount>"))
        GTEST_SKIP() << "no file system without ACLs could be mounted here";
    EXPECT_EQ(Answer.toStdString(),
              "saved alice:alice 0600 erin rw->--; "
              "saved bob:team 0664; "
              "saved bob:bob 0644 alice rw->r- carol rw->r- dave rw->r- frank rw->r- oscar rw->r- sam rw->r- "
              "uma rw->r-; "
              "saved bob:bob 0600 carol rw->-- dave rw->-- frank rw->-- oscar rw->-- sam rw->-- uma rw->--; "
              "saved sam:users 0644 alice rw->r- bob rw->r- carol rw->r- dave rw->r- frank rw->r- oscar rw->r- "
              "uma rw->r-");
}
