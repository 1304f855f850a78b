// Whole-file saves: the new data takes the old file's place in one step, or
// the old file stays as it was.
#include "common/freshfile.h"
#include "common/savewhole.h"
#include "common/startup.h"
#include "tests/support/accesstable.h"
#include "tests/support/asuser.h"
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
