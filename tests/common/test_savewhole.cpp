// Whole-file saves: the new data takes the old file's place in one step, or
// the old file stays as it was.
#include "common/freshfile.h"
#include "common/savewhole.h"
#include "common/startup.h"
#include "tests/support/accesstable.h"
#include "tests/support/aclbytes.h"
#include "tests/support/asuser.h"
#include "tests/support/fileaccess.h"
#include "tests/support/freshwatch.h"
#include "tests/support/readonlyfolder.h"
#include "tests/support/filelimit.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray FileBytes(const QString &Path)
{
    QFile F(Path);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

bool PutFile(const QString &Path, const QByteArray &Data)
{
    QFile F(Path);
    return F.open(QIODevice::WriteOnly) && F.write(Data) == Data.size() && F.flush();
}

} // namespace

TEST(SaveWhole, ReplacesTheFileAndLeavesNothingBeside)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Name = Dir.filePath(QStringLiteral("export.TXT"));
    ASSERT_TRUE(PutFile(Name, QByteArray(1000, 'o')));
    const QByteArray New = QByteArray("new\r\n").repeated(800);
    EXPECT_TRUE(SaveWhole(Name, New));
    EXPECT_EQ(FileBytes(Name), New);
    // A new file too.
    const QString Fresh = Dir.filePath(QStringLiteral("panel.BIN"));
    EXPECT_TRUE(SaveWhole(Fresh, QByteArray(256, '\x5A')));
    EXPECT_EQ(FileBytes(Fresh), QByteArray(256, '\x5A'));
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("export.TXT"), QStringLiteral("panel.BIN")}));
}

// A file that may be written to, in a folder that may not: nothing can be
// written beside it, so the save fails, with room on the disk or without,
// says why in the system's words, and the old file keeps every byte.
TEST(SaveWhole, FailsInAFolderThatMayNotBeWrittenToAndKeepsTheOldFile)
{
    using namespace readonlyfolder;
    // As both programs do first: a full file system fails a write instead
    // of ending the process.
    PrepareProcess();
    const struct {
        const char *What;
        rlim_t Room; // 0: no limit
    } Cases[] = {
        {"room on disk", 0},
        {"disk full half-way", 512},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.What);
        QTemporaryDir Dir;
        ASSERT_TRUE(Dir.isValid());
        const QString Name = Dir.filePath(QStringLiteral("old.TXT"));
        QByteArray Old;
        for (int I = 0; I < 200; ++I)
            Old += "old line " + QByteArray::number(I) + "\r\n";
        ASSERT_TRUE(PutFile(Name, Old));
        ASSERT_GT(Old.size(), qsizetype(C.Room));
        const QByteArray New = QByteArray("new\r\n").repeated(1000);

        // "saved", or why not.
        const QString Saved = InReadOnlyFolder(Dir.path(), Name, [&] {
            std::unique_ptr<TFileSizeLimit> Full;
            if (C.Room) {
                Full = std::make_unique<TFileSizeLimit>(C.Room);
                if (!Full->Ok())
                    return kNoChild;
            }
            QString Reason = QStringLiteral("<none given>");
            return SaveWhole(Name, New, &Reason) ? QStringLiteral("saved") : Reason;
        });
        if (Saved == kUnreachable)
            GTEST_SKIP() << "the unprivileged user cannot reach " << Dir.path().toStdString();
        ASSERT_NE(Saved, kFolderWritable) << "the folder may still be written to";
        ASSERT_NE(Saved, kNoChild) << "the read-only folder could not be set up";
        EXPECT_EQ(Saved.toStdString(), SystemReason(EACCES).toStdString());
        const QByteArray Now = FileBytes(Name);
        EXPECT_TRUE(Now == Old) << "the old file is now " << Now.size() << " bytes: " << Now.left(24).toStdString();
        EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("old.TXT")});
    }
}

// A full disk: the save fails with the file system's refusal, and a save
// that cannot even start names its cause too.
TEST(SaveWhole, TellsWhyItFailed)
{
    PrepareProcess();
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Name = Dir.filePath(QStringLiteral("image.BIN"));
    const QByteArray Old(1000, 'o');
    ASSERT_TRUE(PutFile(Name, Old));
    QString Reason;
    {
        TFileSizeLimit Full(512);
        ASSERT_TRUE(Full.Ok());
        EXPECT_FALSE(SaveWhole(Name, QByteArray(4096, 'n'), &Reason));
    }
    EXPECT_EQ(Reason.toStdString(), SystemReason(EFBIG).toStdString());
    EXPECT_EQ(FileBytes(Name), Old);

    Reason.clear();
    EXPECT_FALSE(SaveWhole(Dir.filePath(QStringLiteral("no/such/folder/x.BIN")), Old, &Reason));
    EXPECT_EQ(Reason.toStdString(), SystemReason(ENOENT).toStdString());
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("image.BIN")});
}

// As a base and a PDF print: a name as long as the folders take, a link
// whose file is replaced (the link stays) and a link that names no file
// yet, whose file is made; each written first into a file of the save's
// own, 0600 from its first moment, beside the file it replaces.
TEST(SaveWhole, TakesLongNamesAndLinksAndWritesAPrivateFileFirst)
{
    const QString Long = QString(127, QChar(0x0416)) + QStringLiteral("q");
    ASSERT_EQ(QFile::encodeName(Long).size(), 255);
    const struct {
        const char *What;
        QString Name;     // saved to
        QString LinkedTo; // the link Name is; empty: none
        bool LinkedExists;
    } Cases[] = {
        {"a name of 255 bytes", Long, QString(), false},
        {"a link to a file", QStringLiteral("img.bin"), QStringLiteral("real.bin"), true},
        {"a link to no file yet", QStringLiteral("export.txt"), QStringLiteral("made.txt"), false},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.What);
        QTemporaryDir Dir;
        ASSERT_TRUE(Dir.isValid());
        const QString F = Dir.filePath(C.Name);
        const QString Real = C.LinkedTo.isEmpty() ? F : Dir.filePath(C.LinkedTo);
        if (!C.LinkedTo.isEmpty()) {
            ASSERT_EQ(::symlink(QFile::encodeName(C.LinkedTo).constData(), QFile::encodeName(F).constData()), 0);
        }
        if (C.LinkedExists) {
            ASSERT_TRUE(PutFile(Real, "old"));
        }
        const QByteArray New = QByteArray("new image ").repeated(50);
        QString Reason;
        {
            const freshwatch::TWatch Watch(true);
            EXPECT_TRUE(SaveWhole(F, New, &Reason)) << Reason.toStdString();
            ASSERT_EQ(freshwatch::Made().size(), size_t(1)) << "no file of the save's own";
            const freshwatch::TMade &M = freshwatch::Made().front();
            EXPECT_EQ(M.Path.left(M.Path.lastIndexOf('/')), QFile::encodeName(Dir.path()));
            EXPECT_LE(M.Path.size() - M.Path.lastIndexOf('/') - 1, 255);
            EXPECT_EQ(M.Mode, mode_t(0600)) << "private from its first moment";
            if (M.OtherTried) {
                EXPECT_FALSE(M.OtherOpened) << "another user cannot open it";
            }
        }
        EXPECT_EQ(FileBytes(Real), New);
        if (!C.LinkedTo.isEmpty()) {
            EXPECT_TRUE(QFileInfo(F).isSymLink()) << "the link stays";
        }
        QStringList Want{QFileInfo(F).fileName()};
        if (!C.LinkedTo.isEmpty())
            Want << C.LinkedTo;
        Want.sort();
        EXPECT_EQ(QDir(Dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                                             QDir::Name),
                  Want);
    }
}

TEST(SaveWhole, ReasonFollowsTheMessage)
{
    EXPECT_EQ(WithReason(QStringLiteral("Write failed"), SystemReason(ENOSPC)),
              QStringLiteral("Write failed: ") + QString::fromLocal8Bit(std::strerror(ENOSPC)));
    EXPECT_EQ(WithReason(QStringLiteral("Write failed"), QString()), QStringLiteral("Write failed"));
    // A message that ends in a blank: no blank before the colon; alone, it
    // stays as it is.
    EXPECT_EQ(WithReason(QString::fromUtf8("Ошибка записи "), SystemReason(EACCES)),
              QString::fromUtf8("Ошибка записи: ") + SystemReason(EACCES));
    EXPECT_EQ(WithReason(QString::fromUtf8("Ошибка записи "), QString()), QString::fromUtf8("Ошибка записи "));
}

// A file this user may not write, in a folder they may: the save fails with
// the system's reason and the file keeps its bytes, its inode and its
// access, whether its mode or its ACL denies the write.
TEST(SaveWhole, FailsOverAFileThisUserMayNotWriteAndKeepsIt)
{
    if (!asuser::IsRoot())
        GTEST_SKIP() << "only root can save as another user";
    using namespace aclbytes;
    constexpr uid_t kUser = 4207;
    const struct {
        const char *What;
        mode_t Mode;
        QByteArray Acl; // empty: none
    } Cases[] = {
        {"its mode", 0644, {}},
        {"an ACL entry of the user's own", 0666,
         Acl({{kUserObj, 6, kNoId}, {aclbytes::kUser, 4, kUser}, {kGroupObj, 6, kNoId}, {kMask, 6, kNoId},
              {kOther, 6, kNoId}})},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.What);
        QTemporaryDir Dir;
        ASSERT_TRUE(Dir.isValid());
        ASSERT_EQ(::chmod(QFile::encodeName(Dir.path()).constData(), 0777), 0);
        const QString Name = Dir.filePath(QStringLiteral("img.bin"));
        const QByteArray N = QFile::encodeName(Name);
        const QByteArray Old(300, 'o');
        ASSERT_TRUE(PutFile(Name, Old));
        ASSERT_EQ(::chmod(N.constData(), C.Mode), 0);
        if (!C.Acl.isEmpty() && !SetXattr(N, kAccess, C.Acl))
            GTEST_SKIP() << "this file system keeps no ACLs";
        const struct stat Was = StatOf(Name);
        const QByteArray WasAcl = XattrOf(N, kAccess);
        const QString Saved = asuser::InChild(
            [&] {
                QString Reason = QStringLiteral("<none given>");
                return SaveWhole(Name, QByteArray(300, 'n'), &Reason) ? QStringLiteral("saved") : Reason;
            },
            kUser, kUser, {kUser});
        EXPECT_EQ(Saved.toStdString(), SystemReason(EACCES).toStdString());
        const struct stat Is = StatOf(Name);
        EXPECT_EQ(FileBytes(Name), Old);
        EXPECT_EQ(Is.st_ino, Was.st_ino);
        EXPECT_EQ(Is.st_mode, Was.st_mode);
        EXPECT_EQ(Is.st_uid, Was.st_uid);
        EXPECT_EQ(XattrOf(N, kAccess), WasAcl);
        EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                  QStringList{QStringLiteral("img.bin")});
    }
}

// A new file gets the access a file made there by a program gets: the
// default ACL of the folder it is made in (the folder of the file a link
// names, where the link names none yet), and no ACL where that folder has
// no default, whatever the folder of the link has.
TEST(SaveWhole, ANewFileGetsTheAccessOfItsFolder)
{
    using namespace aclbytes;
    const QByteArray Named = Acl({{kUserObj, 7, kNoId},
                                  {kUser, 6, 4207},
                                  {kGroupObj, 5, kNoId},
                                  {kGroup, 7, 4302},
                                  {kMask, 7, kNoId},
                                  {kOther, 4, kNoId}});
    const QByteArray Minimal = Acl({{kUserObj, 7, kNoId}, {kGroupObj, 5, kNoId}, {kOther, 0, kNoId}});
    const QByteArray MaskOnly =
        Acl({{kUserObj, 6, kNoId}, {kGroupObj, 7, kNoId}, {kMask, 4, kNoId}, {kOther, 1, kNoId}});
    const struct {
        const char *What;
        QByteArray Default;     // of the folder the file is made in; empty: none
        QByteArray LinkDefault; // of the folder of a link to it; empty: no link, or a folder without
        bool Link;
    } Cases[] = {
        {"a default ACL with named entries", Named, {}, false},
        {"a default ACL of the three entries alone", Minimal, {}, false},
        {"a default ACL with a mask alone", MaskOnly, {}, false},
        {"no default ACL", {}, {}, false},
        {"through a link from a folder without one", Named, {}, true},
        {"through a link from a folder with one", {}, Named, true},
    };
    const TUmask Mask(027);
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.What);
        QTemporaryDir Dir;
        ASSERT_TRUE(Dir.isValid());
        const QString Made = Dir.filePath(QStringLiteral("made"));
        const QString Links = Dir.filePath(QStringLiteral("links"));
        ASSERT_TRUE(QDir().mkdir(Made) && QDir().mkdir(Links));
        if (!C.Default.isEmpty() && !SetXattr(QFile::encodeName(Made), kDefault, C.Default))
            GTEST_SKIP() << "this file system keeps no ACLs";
        if (!C.LinkDefault.isEmpty() && !SetXattr(QFile::encodeName(Links), kDefault, C.LinkDefault))
            GTEST_SKIP() << "this file system keeps no ACLs";
        // What the system gives a file made there with mode 0666.
        const QByteArray Reference = QFile::encodeName(Made + QStringLiteral("/reference.bin"));
        const int Fd = ::open(Reference.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        ASSERT_GE(Fd, 0);
        ::close(Fd);
        const QString Target = Made + QStringLiteral("/new.bin");
        QString SaveTo = Target;
        if (C.Link) {
            SaveTo = Links + QStringLiteral("/new.bin");
            ASSERT_EQ(::symlink(QFile::encodeName(Target).constData(), QFile::encodeName(SaveTo).constData()), 0);
        }
        QString Reason;
        ASSERT_TRUE(SaveWhole(SaveTo, QByteArray(64, 'n'), &Reason)) << Reason.toStdString();
        EXPECT_EQ(FileBytes(Target), QByteArray(64, 'n'));
        EXPECT_EQ(AclText(XattrOf(QFile::encodeName(Target), kAccess)).toStdString(),
                  AclText(XattrOf(Reference, kAccess)).toStdString());
        EXPECT_EQ(StatOf(Target).st_mode & 07777, StatOf(QFile::decodeName(Reference)).st_mode & 07777)
            << std::oct << (StatOf(Target).st_mode & 07777);
        if (C.Default.isEmpty()) {
            EXPECT_EQ(XattrOf(QFile::encodeName(Target), kAccess), QByteArray("<none>"));
            EXPECT_EQ(StatOf(Target).st_mode & 07777, mode_t(0640));
        }
    }
}

// A commit that the caller's last look refuses leaves the target as it was
// and tells that no step of its own failed, whatever failed before it.
TEST(SaveWhole, ACommitRefusedByTheLastLookKeepsTheTargetAndNamesNoError)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Target = Dir.filePath(QStringLiteral("img.bin"));
    ASSERT_TRUE(PutFile(Target, "old"));
    {
        TFreshFile Fresh(QFile::encodeName(Target));
        ASSERT_TRUE(Fresh.Made());
        // A step that failed earlier: the access of a file no longer open.
        const int Gone = ::dup(Fresh.Fd());
        ASSERT_GE(Gone, 0);
        ::close(Gone);
        EXPECT_FALSE(Fresh.TakeAccess(Gone));
        EXPECT_EQ(Fresh.Error(), EBADF);
        ASSERT_EQ(::write(Fresh.Fd(), "new", 3), 3);
        bool Asked = false;
        EXPECT_FALSE(Fresh.Commit([&Asked] {
            Asked = true;
            return false;
        }));
        EXPECT_TRUE(Asked);
        EXPECT_EQ(Fresh.Error(), 0) << std::strerror(Fresh.Error());
    }
    EXPECT_EQ(FileBytes(Target), QByteArray("old"));
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("img.bin")});
}

// A raw image or an export that several users save: whoever saves, every
// other user keeps exactly the access they had to the file.
TEST(SaveWhole, EveryUserButTheSaverKeepsTheirAccessToTheFile)
{
    if (!asuser::IsRoot())
        GTEST_SKIP() << "only root can save as other users";
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    accesstable::TKind Kind;
    Kind.Name = "whole file";
    Kind.FileName = QStringLiteral("img.bin");
    Kind.Make = [](const QString &P) { ASSERT_TRUE(PutFile(P, QByteArray(256, 'o'))); };
    Kind.Save = [](const QString &P) {
        QString Reason;
        return SaveWhole(P, QByteArray(256, 'n'), &Reason) ? QString() : QStringLiteral("failed: ") + Reason;
    };
    Kind.Check = [](const QString &P) {
        return FileBytes(P) == QByteArray(256, 'n') ? QString() : QStringLiteral("the file is not the new one");
    };
    accesstable::Run(Kind, Dir.path());
}
