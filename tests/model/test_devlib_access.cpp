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
#include <memory>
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
    accesstable::Run(
        "base", Dir.path(), QStringLiteral("team.qcf"),
        [](const QString &P) { ASSERT_EQ(AppendTo(P, QStringLiteral("first")).toStdString(), ""); },
        [](const QString &P) {
            const QString Failed = AppendTo(P, QStringLiteral("second"));
            if (!Failed.isEmpty())
                return Failed;
            return TDeviceLibrary(P).Count() == 2 ? QString() : QStringLiteral("the base holds no second entry");
        });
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
