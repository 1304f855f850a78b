// Whole-file saves: the new data takes the old file's place in one step, or
// the old file stays as it was.
#include "common/savewhole.h"
#include "common/startup.h"
#include "tests/support/asuser.h"
#include "tests/support/filelimit.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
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

// What Fn may run into: the folder Dir may not be written to, the file File
// in it may. Returns Fn's result (0..9), or one of these when that cannot be
// set up.
enum : int { kUnreachable = 97, kFolderWritable = 98, kNoChild = 99 };

int InReadOnlyFolder(const QString &Dir, const QString &File, const std::function<int()> &Fn)
{
    const QByteArray D = QFile::encodeName(Dir);
    const QByteArray F = QFile::encodeName(File);
    if (!asuser::IsRoot()) {
        if (::chmod(D.constData(), 0555) != 0)
            return kNoChild;
        const int R = ::access(D.constData(), W_OK) == 0 ? kFolderWritable : Fn();
        ::chmod(D.constData(), 0700);
        return R;
    }
    // Root writes into any folder whatever its mode: Fn runs in a child
    // that drops to the unprivileged user "nobody", who owns the file but
    // not the folder.
    const uid_t Nobody = 65534;
    if (::chmod(D.constData(), 0755) != 0 || ::chown(F.constData(), Nobody, Nobody) != 0)
        return kNoChild;
    const QString Answer = asuser::InChild(
        [&] {
            if (::access(F.constData(), R_OK | W_OK) != 0)
                return QString::number(kUnreachable);
            if (::access(D.constData(), W_OK) == 0)
                return QString::number(kFolderWritable);
            return QString::number(Fn());
        },
        Nobody, Nobody);
    bool Ok = false;
    const int R = Answer.toInt(&Ok);
    return Ok ? R : int(kNoChild);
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
// and the old file keeps every byte.
TEST(SaveWhole, FailsInAFolderThatMayNotBeWrittenToAndKeepsTheOldFile)
{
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

        const int Saved = InReadOnlyFolder(Dir.path(), Name, [&] {
            if (!C.Room)
                return SaveWhole(Name, New) ? 1 : 0;
            TFileSizeLimit Full(C.Room);
            if (!Full.Ok())
                return int(kNoChild);
            return SaveWhole(Name, New) ? 1 : 0;
        });
        ::chmod(QFile::encodeName(Dir.path()).constData(), 0700);
        if (Saved == kUnreachable)
            GTEST_SKIP() << "the unprivileged user cannot reach " << Dir.path().toStdString();
        ASSERT_NE(Saved, kFolderWritable) << "the folder may still be written to";
        ASSERT_NE(Saved, kNoChild) << "the read-only folder could not be set up";
        EXPECT_EQ(Saved, 0) << "the save did not fail";
        const QByteArray Now = FileBytes(Name);
        EXPECT_TRUE(Now == Old) << "the old file is now " << Now.size() << " bytes: " << Now.left(24).toStdString();
        EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("old.TXT")});
    }
}
