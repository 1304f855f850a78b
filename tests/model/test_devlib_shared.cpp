// One device base file changed by several TDeviceLibrary objects and by
// several processes: every change applies itself to what the file holds at
// that moment, under the file's lock, and never loses or mixes records.
#include "tests/support/libfamily.h"
#include "tests/support/basefile.h"
#include "tests/support/asuser.h"
#include "common/fileidentity.h"
#include "common/savewhole.h"
#include "model/devlib.h"
#include "model/kvr.h"
#include "model/lorin6.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <ostream>
#include <QScopeGuard>
#include <atomic>
#include <sys/mman.h>
#include <sys/resource.h>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <utility>
#include <unistd.h>

void PrintTo(const QString &S, std::ostream *Os)
{
    *Os << '"' << S.toStdString() << '"';
}
void PrintTo(const QByteArray &B, std::ostream *Os)
{
    *Os << B.size() << " bytes: " << B.left(64).toHex(' ').toStdString() << (B.size() > 64 ? " ..." : "");
}

namespace {

using namespace basefile;

const QString kOpenError = QString::fromUtf8("Ошибка открытия файла");

// What each of two processes stores in the races below: fewer under
// AddressSanitizer, which makes every store many times slower.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kRaceStores = 150;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int kRaceStores = 150;
#else
constexpr int kRaceStores = 300;
#endif
#else
constexpr int kRaceStores = 300;
#endif

// Runs Body('c') in a forked child and Body('p') in this process, both let
// go at the same moment; with Apart, Body('p') runs in a second child, for a
// body that changes its process for good (becomes another user).
// ParentError: the message that ended the parent's part ("exit N" for a
// second child that did not end well); ChildExit: 0 when the child's part
// ended well, 1 on an exception (its message on stderr), 2 on another throw,
// 3 when it never started, -1 when the child did not exit or could not be
// made.
struct TRace {
    QString ParentError;
    int ChildExit = -1;
};
TRace RaceWithAChild(const std::function<void(char Who)> &Body, bool Apart = false)
{
    TRace R;
    int Go[2];
    if (::pipe(Go) != 0)
        return R;
    const auto Spawn = [&](char Who) {
        const pid_t Child = ::fork();
        if (Child != 0)
            return Child;
        ::close(Go[1]);
        char C = 0;
        int Rc = ::read(Go[0], &C, 1) == 1 ? 0 : 3;
        try {
            if (Rc == 0)
                Body(Who);
        } catch (const Exception &E) {
            std::fprintf(stderr, "%c: %s\n", Who, E.what());
            Rc = 1;
        } catch (...) {
            Rc = 2;
        }
        ::_exit(Rc);
    };
    const auto ExitOf = [](pid_t Child) {
        int Status = 0;
        return Child > 0 && ::waitpid(Child, &Status, 0) == Child && WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
    };
    const pid_t Child = Spawn('c');
    const pid_t Second = Apart && Child > 0 ? Spawn('p') : 0;
    ::close(Go[0]);
    const bool Started = ::write(Go[1], Apart ? "gg" : "g", Apart ? 2 : 1) == (Apart ? 2 : 1);
    ::close(Go[1]);
    if (Apart) {
        if (const int Rc = ExitOf(Second); Rc != 0)
            R.ParentError = QStringLiteral("exit %1").arg(Rc);
    } else if (Child > 0) {
        try {
            if (Started)
                Body('p');
        } catch (const Exception &E) {
            R.ParentError = E.Message();
        }
    }
    R.ChildExit = ExitOf(Child);
    return R;
}

QString Changed(const QString &Name)
{
    return QStringLiteral("Changed: ") + QString::fromUtf8("Конфигурация %1 изменена или удалена другой программой").arg(Name);
}

// The message of the exception F raises, marked with its class.
QString Raised(const std::function<void()> &F)
{
    try {
        F();
    } catch (const DevLibChangedException &E) {
        return QStringLiteral("Changed: ") + E.Message();
    } catch (const DevLibException &E) {
        return QStringLiteral("DevLib: ") + E.Message();
    } catch (const Exception &E) {
        return E.Message();
    }
    return QStringLiteral("<no exception>");
}

QByteArray DeviceNode(const QByteArray &Name, int32_t Value, const QByteArray &Note = {})
{
    return Node(9001, StrPar(1, Name) + StrPar(3, "") + StrPar(4, "") + IntPar(10, Value) + StrPar(11, Note));
}

// A record as another writer may have left it: bytes after the NULs of its
// text fields, and with Damaged a data sum that does not match. A writer that
// rebuilt the entry or read the data elsewhere would change its bytes.
QByteArray OddRecord(const QByteArray &Name, int32_t Value, bool Damaged = false)
{
    const QByteArray Data = DeviceNode(Name, Value, QByteArray(40 + Value * 7, char('a' + Value % 26)));
    QByteArray E = Entry(Name, "t2", "t3", uint16_t(Sum16(Data) + (Damaged ? 1 : 0)), uint32_t(Data.size()));
    E[60] = 'x';
    E[79] = char(0xEE);
    E[90] = 'y';
    PokeWord(E.data() + 98, Sum16(E, 0, 98));
    return E + Data;
}

// The file taken apart into whole records (entry and data); an empty list
// for a file that is not a sound base to its last byte.
QList<QByteArray> Records(const QByteArray &File)
{
    QList<QByteArray> L;
    if (!File.startsWith(QByteArray("QCFF\x04\x00", 6)))
        return {};
    qsizetype Pos = 6;
    while (Pos < File.size()) {
        if (Pos + 100 > File.size())
            return {};
        const qsizetype Size = qsizetype(PeekDWord(File.constData() + Pos + 94));
        if (Pos + 100 + Size > File.size())
            return {};
        L.append(File.mid(Pos, 100 + Size));
        Pos += 100 + Size;
    }
    return L;
}

QString NameOf(const QByteArray &Rec)
{
    return QString::fromLatin1(Rec.left(64).constData());
}

QStringList Names(const TDeviceLibrary &Lib)
{
    QStringList L;
    for (int32_t I = 0; I < Lib.Count(); ++I)
        L.append(Lib.Items(I).Name);
    return L;
}

std::unique_ptr<TDevice> LibDevice(const QString &Name, int32_t Value)
{
    std::unique_ptr<TDevice> D = TDevice::CreateNamed(TLibDevice::StaticClass(), Name);
    static_cast<TLibDevice *>(D.get())->Value = Value;
    return D;
}

int32_t ValueOf(const std::unique_ptr<TDevice> &D)
{
    auto *L = dynamic_cast<TLibDevice *>(D.get());
    return L ? L->Value : -1;
}

class SharedBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterLibFamily();
        ASSERT_TRUE(Dir.isValid());
        P = Dir.filePath(QStringLiteral("base.qcf"));
        R = {OddRecord("r0", 0), OddRecord("r1", 1), OddRecord("r2", 2, true), OddRecord("r3", 3)};
    }
    void TearDown() override
    {
        TDeviceLibrary::SetLockWaitMs(10000);
        TDeviceLibrary::SetLockCall(nullptr);
        TDeviceLibrary::SetOnPut(nullptr);
    }
    void WriteBase(const QList<QByteArray> &Recs)
    {
        QByteArray F = Header();
        for (const QByteArray &Rec : Recs)
            F += Rec;
        WriteFile(P, F);
    }
    QStringList Files() const
    {
        return QDir(Dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    QTemporaryDir Dir;
    QString P;
    QList<QByteArray> R;
};

} // namespace

TEST_F(SharedBase, AppendAfterAnotherObjectsAppendKeepsBoth)
{
    WriteBase(R);
    TDeviceLibrary A(P);
    TDeviceLibrary B(P);
    A.StoreDevice(-1, *LibDevice(QStringLiteral("from A"), 10));
    const QList<QByteArray> AfterA = Records(ReadAll(P));
    ASSERT_EQ(AfterA.size(), 5);

    B.StoreDevice(-1, *LibDevice(QStringLiteral("from B"), 20));
    const QList<QByteArray> AfterB = Records(ReadAll(P));
    ASSERT_EQ(AfterB.size(), 6);
    EXPECT_EQ(AfterB.mid(0, 5), AfterA) << "A's record and all before it, byte for byte";
    EXPECT_EQ(NameOf(AfterB[5]), QStringLiteral("from B"));
    EXPECT_EQ(Names(B), (QStringList{"r0", "r1", "r2", "r3", "from A", "from B"}));
    EXPECT_EQ(ValueOf(B.LoadDevice(4)), 10);
    EXPECT_EQ(ValueOf(B.LoadDevice(5)), 20);
    EXPECT_EQ(Files(), QStringList{QStringLiteral("base.qcf")});
}

TEST_F(SharedBase, StaleDeleteAndReplaceCopyOtherRecordsAsTheFileHoldsThem)
{
    // A changes the file first; B then acts on an entry of its older
    // directory. Expected: the records of the file after both, as indexes into
    // R, "A" for A's new record and "B" for B's.
    struct TCase {
        const char *What;
        std::function<void(TDeviceLibrary &)> ByA;
        std::function<void(TDeviceLibrary &)> ByB;
        QList<QString> Expected;
    };
    const auto StoreA = [](int32_t I) {
        return [I](TDeviceLibrary &L) { L.StoreDevice(I, *LibDevice(QStringLiteral("A"), 100 + I)); };
    };
    const auto StoreB = [](int32_t I) {
        return [I](TDeviceLibrary &L) {
            auto D = LibDevice(QStringLiteral("B"), 200);
            static_cast<TLibDevice *>(D.get())->Note = QString(300, u'b');
            L.StoreDevice(I, *D);
        };
    };
    const auto Delete = [](int32_t I) { return [I](TDeviceLibrary &L) { L.DeleteDevice(I); }; };
    const TCase Cases[] = {
        {"A deletes the first, B deletes its second", Delete(0), Delete(1), {"2", "3"}},
        {"A deletes the first, B deletes its last", Delete(0), Delete(3), {"1", "2"}},
        {"A appends, B deletes its last", StoreA(-1), Delete(3), {"0", "1", "2", "A"}},
        {"A deletes the first, B replaces its last", Delete(0), StoreB(3), {"1", "2", "B"}},
        {"A replaces the second with more, B replaces its last", StoreA(1), StoreB(3), {"0", "A", "2", "B"}},
        {"A deletes the second, B replaces its first", Delete(1), StoreB(0), {"B", "2", "3"}},
        {"A appends, B appends", StoreA(-1), StoreB(-1), {"0", "1", "2", "3", "A", "B"}},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.What);
        WriteBase(R);
        TDeviceLibrary A(P);
        TDeviceLibrary B(P);
        C.ByA(A);
        const QList<QByteArray> AfterA = Records(ReadAll(P));
        C.ByB(B);
        const QList<QByteArray> After = Records(ReadAll(P));
        ASSERT_EQ(After.size(), C.Expected.size());
        for (qsizetype I = 0; I < After.size(); ++I) {
            const QString &X = C.Expected[I];
            if (X == QStringLiteral("A")) {
                // A's record as A left it in the file.
                const auto Found = std::find_if(AfterA.begin(), AfterA.end(),
                                                [](const QByteArray &Rec) { return NameOf(Rec) == QStringLiteral("A"); });
                ASSERT_NE(Found, AfterA.end());
                EXPECT_EQ(After[I], *Found) << "record " << I;
            } else if (X == QStringLiteral("B")) {
                EXPECT_EQ(NameOf(After[I]), QStringLiteral("B"));
                EXPECT_EQ(ValueOf(B.LoadDevice(int32_t(I))), 200);
            } else {
                EXPECT_EQ(After[I], R[X.toInt()]) << "record " << I;
            }
        }
        QStringList Expected;
        for (const QString &X : C.Expected)
            Expected.append(X.size() == 1 && X[0].isDigit() ? QStringLiteral("r") + X : X);
        EXPECT_EQ(Names(B), Expected);
        EXPECT_EQ(Names(TDeviceLibrary(P)), Expected);
        EXPECT_FALSE(B.FileChanged());
        EXPECT_EQ(Files(), QStringList{QStringLiteral("base.qcf")});
    }
}

TEST_F(SharedBase, EntryChangedOrDeletedElsewhereIsRefusedAndListedAfresh)
{
    // A changes or deletes r1; B then acts on r1 as it listed it. Nothing is
    // changed, and B lists the file as it is.
    struct TCase {
        const char *What;
        std::function<void(TDeviceLibrary &)> ByA;
        std::function<void(TDeviceLibrary &)> ByB;
    };
    const auto Other = [] {
        auto D = LibDevice(QStringLiteral("r1"), 77);
        static_cast<TLibDevice *>(D.get())->Note = QStringLiteral("another size and sum");
        return D;
    };
    const auto ReplaceA = [&](TDeviceLibrary &L) { L.StoreDevice(1, *Other()); };
    const auto DeleteA = [](TDeviceLibrary &L) { L.DeleteDevice(1); };
    const auto DeleteB = [](TDeviceLibrary &L) { L.DeleteDevice(1); };
    const auto ReplaceB = [](TDeviceLibrary &L) { L.StoreDevice(1, *LibDevice(QStringLiteral("r1"), 5)); };
    const auto LoadB = [](TDeviceLibrary &L) { L.LoadDevice(1); };
    const TCase Cases[] = {
        {"deleted, B deletes", DeleteA, DeleteB},   {"deleted, B replaces", DeleteA, ReplaceB},
        {"deleted, B loads", DeleteA, LoadB},       {"replaced, B deletes", ReplaceA, DeleteB},
        {"replaced, B replaces", ReplaceA, ReplaceB}, {"replaced, B loads", ReplaceA, LoadB},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.What);
        WriteBase(R);
        TDeviceLibrary A(P);
        TDeviceLibrary B(P);
        C.ByA(A);
        const QByteArray AfterA = ReadAll(P);
        EXPECT_EQ(Raised([&] { C.ByB(B); }), Changed(QStringLiteral("r1")));
        EXPECT_EQ(ReadAll(P), AfterA) << "nothing changed";
        EXPECT_EQ(Names(B), Names(A));
        EXPECT_FALSE(B.FileChanged());
        EXPECT_EQ(Files(), QStringList{QStringLiteral("base.qcf")});
    }

    // The other object deleted the last entry and with it the file: B's
    // delete and replace change nothing and make no file.
    for (int Replace = 0; Replace < 2; ++Replace) {
        SCOPED_TRACE(Replace ? "replace in a deleted base" : "delete in a deleted base");
        WriteBase({R[0]});
        TDeviceLibrary A(P);
        TDeviceLibrary B(P);
        A.DeleteDevice(0);
        ASSERT_FALSE(QFile::exists(P));
        EXPECT_EQ(Raised([&] {
                      if (Replace)
                          B.StoreDevice(0, *LibDevice(QStringLiteral("r0"), 1));
                      else
                          B.DeleteDevice(0);
                  }),
                  Changed(QStringLiteral("r0")));
        EXPECT_FALSE(QFile::exists(P));
        EXPECT_EQ(B.Count(), 0);
        EXPECT_TRUE(Files().isEmpty());
    }
}

TEST_F(SharedBase, LoadFromAStaleDirectoryFindsTheEntryByWhatItIs)
{
    WriteBase(R);
    TDeviceLibrary A(P);
    TDeviceLibrary B(P);
    A.DeleteDevice(0); // every later record moves up
    std::unique_ptr<TDevice> D = B.LoadDevice(3);
    EXPECT_EQ(D->Name(), QStringLiteral("r3"));
    EXPECT_EQ(ValueOf(D), 3);
    EXPECT_EQ(Names(B), (QStringList{"r1", "r2", "r3"}));

    // Two entries alike in name, size and sum (their data differs): the one
    // at the listed place is taken while it is still there, else the first.
    const QByteArray Data1 = DeviceNode("twin", 1, "ab");
    const QByteArray Data2 = DeviceNode("twin", 1, "ba");
    const QByteArray Twin1 = Record("twin", "", "", Data1);
    const QByteArray Twin2 = Record("twin", "", "", Data2);
    ASSERT_NE(Twin1, Twin2);
    struct TCase {
        const char *What;
        std::function<void(TDeviceLibrary &)> ByA;
        QList<QByteArray> Expected;
    };
    const TCase Cases[] = {
        {"still at its place", [](TDeviceLibrary &L) { L.StoreDevice(-1, *LibDevice(QStringLiteral("tail"), 5)); },
         {Twin1, R[1]}},
        {"moved up", [](TDeviceLibrary &L) { L.DeleteDevice(1); }, {Twin2}},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.What);
        WriteBase({Twin1, R[1], Twin2});
        TDeviceLibrary Other(P);
        TDeviceLibrary Lib(P);
        C.ByA(Other);
        Lib.DeleteDevice(2);
        const QList<QByteArray> After = Records(ReadAll(P));
        ASSERT_GE(After.size(), C.Expected.size());
        EXPECT_EQ(After.mid(0, C.Expected.size()), C.Expected);
    }
    // Loading through an outdated directory reads the entry where it is now.
    WriteBase({Twin1, R[1], R[3]});
    TDeviceLibrary Other(P);
    TDeviceLibrary Lib(P);
    Other.DeleteDevice(0);
    Other.StoreDevice(-1, *LibDevice(QStringLiteral("tail"), 5));
    EXPECT_EQ(ValueOf(Lib.LoadDevice(2)), 3);
    EXPECT_EQ(Names(Lib), (QStringList{"r1", "r3", "tail"}));
}

TEST_F(SharedBase, FileChangedTellsAnotherWritersChangeAndRefreshReadsIt)
{
    TDeviceLibrary A(P); // no file yet
    TDeviceLibrary B(P);
    EXPECT_FALSE(B.FileChanged());
    A.StoreDevice(-1, *LibDevice(QStringLiteral("one"), 1));
    EXPECT_FALSE(A.FileChanged()) << "its own change";
    EXPECT_TRUE(B.FileChanged()) << "the file appeared";
    B.Refresh();
    EXPECT_FALSE(B.FileChanged());
    EXPECT_EQ(Names(B), QStringList{"one"});

    A.StoreDevice(0, *LibDevice(QStringLiteral("one"), 2));
    EXPECT_TRUE(B.FileChanged()) << "replaced by a rename";
    B.Refresh();
    EXPECT_FALSE(B.FileChanged());

    // Changed in place, same size: only the modification time tells.
    struct stat St {};
    ASSERT_EQ(::stat(QFile::encodeName(P).constData(), &St), 0);
    struct timespec Times[2] = {St.st_atim, St.st_mtim};
    Times[1].tv_nsec = (Times[1].tv_nsec + 1000) % 1000000000;
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(P).constData(), Times, 0), 0);
    EXPECT_TRUE(B.FileChanged());
    B.Refresh();
    EXPECT_FALSE(B.FileChanged());
    // Grown in place.
    {
        QFile F(P);
        ASSERT_TRUE(F.open(QIODevice::Append));
        F.write("tail", 4);
    }
    EXPECT_TRUE(B.FileChanged());
    B.Refresh();
    EXPECT_FALSE(B.FileChanged());
    EXPECT_EQ(Names(B), QStringList{"one"}) << "a partial entry at the end is no entry";

    // Deleting the last entry deletes the file.
    A.Refresh();
    A.DeleteDevice(0);
    EXPECT_FALSE(A.FileChanged());
    EXPECT_TRUE(B.FileChanged());
    B.Refresh();
    EXPECT_FALSE(B.FileChanged());
    EXPECT_EQ(B.Count(), 0);
}

TEST_F(SharedBase, AChangeWaitsForTheLockOfAnotherHolder)
{
    WriteBase({R[0], R[1]});
    const QByteArray Before = ReadAll(P);
    TDeviceLibrary Lib(P);
    // Another window of this process or another program holds the lock.
    const int Held = ::open(QFile::encodeName(P).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(Held, 0);
    struct flock L {};
    L.l_type = F_WRLCK;
    L.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(Held, F_OFD_SETLK, &L), 0);

    TDeviceLibrary::SetLockWaitMs(300);
    QElapsedTimer T;
    T.start();
    EXPECT_EQ(Raised([&] { Lib.StoreDevice(-1, *LibDevice(QStringLiteral("new"), 1)); }),
              QStringLiteral("DevLib: ") + kOpenError);
    EXPECT_GE(T.elapsed(), 280);
    EXPECT_LT(T.elapsed(), 5000);
    EXPECT_EQ(Raised([&] { Lib.DeleteDevice(0); }), QStringLiteral("DevLib: ") + kOpenError);
    EXPECT_EQ(Raised([&] { Lib.StoreDevice(1, *LibDevice(QStringLiteral("new"), 1)); }),
              QStringLiteral("DevLib: ") + kOpenError);
    EXPECT_EQ(ReadAll(P), Before);
    EXPECT_EQ(Lib.Count(), 2);
    EXPECT_EQ(Files(), QStringList{QStringLiteral("base.qcf")});

    // Given back within the wait: the store goes through after it.
    TDeviceLibrary::SetLockWaitMs(5000);
    std::thread Releaser([Held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ::close(Held);
    });
    T.restart();
    Lib.StoreDevice(-1, *LibDevice(QStringLiteral("new"), 1));
    const qint64 Waited = T.elapsed();
    Releaser.join();
    EXPECT_GE(Waited, 150);
    EXPECT_EQ(Names(Lib), (QStringList{"r0", "r1", "new"}));
    const QList<QByteArray> After = Records(ReadAll(P));
    ASSERT_EQ(After.size(), 3);
    EXPECT_EQ(After[0], R[0]);
    EXPECT_EQ(After[1], R[1]);
}

TEST_F(SharedBase, AWaiterFollowsTheFileThatTheLockHolderPutInPlace)
{
    // The holder of the lock replaces the file by a rename, or deletes it,
    // and then lets go; the change waiting meanwhile on the old file must
    // apply itself to the path's file as it is then.
    struct TCase {
        const char *What;
        bool Replace;    // else the holder deletes the file
        bool WaiterAppends; // else the waiter deletes r0
        QList<QByteArray> Expected; // records before the waiter's new one
        QString Error;
    };
    const TCase Cases[] = {
        {"replaced, the waiter appends", true, true, {R[2], R[3]}, {}},
        {"replaced, the waiter deletes an entry the new file lacks", true, false, {R[2], R[3]}, Changed("r0")},
        {"deleted, the waiter appends", false, true, {}, {}},
        {"deleted, the waiter deletes", false, false, {}, Changed("r0")},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.What);
        WriteBase({R[0], R[1]});
        TDeviceLibrary Lib(P);
        const int Held = ::open(QFile::encodeName(P).constData(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(Held, 0);
        struct flock L {};
        L.l_type = F_WRLCK;
        L.l_whence = SEEK_SET;
        ASSERT_EQ(::fcntl(Held, F_OFD_SETLK, &L), 0);

        QString Error = QStringLiteral("<not run>");
        std::thread Waiter([&] {
            Error = Raised([&] {
                if (C.WaiterAppends)
                    Lib.StoreDevice(-1, *LibDevice(QStringLiteral("waiter"), 8));
                else
                    Lib.DeleteDevice(0);
            });
        });
        // Let the waiter open the old file and wait for its lock.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        const QString Next = Dir.filePath(QStringLiteral("next"));
        if (C.Replace) {
            WriteFile(Next, Header() + R[2] + R[3]);
            ASSERT_EQ(std::rename(QFile::encodeName(Next).constData(), QFile::encodeName(P).constData()), 0);
        } else {
            ASSERT_TRUE(QFile::remove(P));
        }
        ::close(Held);
        Waiter.join();

        EXPECT_EQ(Error, C.Error.isEmpty() ? QStringLiteral("<no exception>") : C.Error);
        const QList<QByteArray> After = Records(ReadAll(P));
        if (C.WaiterAppends) {
            ASSERT_EQ(After.size(), C.Expected.size() + 1);
            EXPECT_EQ(After.mid(0, C.Expected.size()), C.Expected);
            EXPECT_EQ(NameOf(After.back()), QStringLiteral("waiter"));
        } else if (C.Replace) {
            EXPECT_EQ(After, C.Expected) << "the new file is left as it is";
        } else {
            EXPECT_FALSE(QFile::exists(P)) << "no file is made";
        }
        EXPECT_FALSE(Lib.FileChanged());
        EXPECT_EQ(Lib.Count(), C.Expected.size() + (C.WaiterAppends ? 1 : 0));
        EXPECT_TRUE(Files().filter(QStringLiteral("base.qcf.")).isEmpty()) << "no temporary file left";
        QFile::remove(P);
    }
}

TEST_F(SharedBase, TwoProcessesStoringAtOnceLoseNothing)
{
    RegisterModelClasses();
    const int N = kRaceStores;
    // Each process appends N small panels under names of its own, and every
    // seventh time stores its previous one again with a changed text: that
    // replaces an entry of its own through an outdated directory.
    const auto Run = [&](char Who) {
        TDeviceLibrary::SetLockWaitMs(120000);
        TDeviceLibrary Lib(P);
        for (int I = 0; I < N; ++I) {
            const QString Name = QStringLiteral("%1-%2").arg(QChar(Who)).arg(I);
            const TCellClass &Cls = I % 2 ? TKVRDevice::StaticClass() : TLorin6Device::StaticClass();
            std::unique_ptr<TDevice> D = TDevice::CreateNamed(Cls, Name);
            Lib.StoreDevice(-1, *D);
            if (I % 7 == 6) {
                std::unique_ptr<TDevice> Again = TDevice::CreateNamed(Cls, Name);
                Again->SetText2(QStringLiteral("again"));
                Lib.StoreDevice(Lib.IndexOfCaption(Again->GetCaption()), *Again);
            }
        }
    };
    QElapsedTimer T;
    T.start();
    const TRace Race = RaceWithAChild(Run);
    std::printf("%d stores and %d replacements in two processes: %lld ms\n", 2 * N, 2 * (N / 7), T.elapsed());
    EXPECT_TRUE(Race.ParentError.isEmpty()) << Race.ParentError.toStdString();
    EXPECT_EQ(Race.ChildExit, 0);

    const QByteArray File = ReadAll(P);
    const QList<QByteArray> Recs = Records(File);
    ASSERT_EQ(Recs.size(), 2 * N) << "every record once, the file sound to its last byte";
    QSet<QString> Seen;
    int Turns = 0;
    for (qsizetype I = 1; I < Recs.size(); ++I)
        Turns += NameOf(Recs[I]).section(u' ', -1)[0] != NameOf(Recs[I - 1]).section(u' ', -1)[0];
    std::printf("the file changes hands %d times\n", Turns);
    EXPECT_GE(Turns, 2) << "the two processes stored at the same time";
    for (const QByteArray &Rec : Recs) {
        // The panel's caption ends in its name.
        const QString Name = NameOf(Rec).section(u' ', -1);
        const QByteArray Data = Rec.mid(100);
        SCOPED_TRACE(Name.toStdString());
        EXPECT_EQ(PeekWord(Rec.constData() + 98), Sum16(Rec, 0, 98)) << "entry check word";
        EXPECT_EQ(PeekWord(Rec.constData() + 92), Sum16(Data)) << "data sum";
        EXPECT_FALSE(Seen.contains(Name)) << "stored twice";
        Seen.insert(Name);
        const int I = Name.mid(2).toInt();
        const QByteArray Text2 = Rec.mid(64, 16);
        EXPECT_EQ(Text2.startsWith("again"), I % 7 == 6);
    }
    for (const char Who : {'p', 'c'})
        for (int I = 0; I < N; ++I)
            EXPECT_TRUE(Seen.contains(QStringLiteral("%1-%2").arg(QChar(Who)).arg(I))) << Who << '-' << I;
    EXPECT_EQ(Files(), QStringList{QStringLiteral("base.qcf")}) << "no temporary file left";

    TDeviceLibrary Lib(P);
    ASSERT_EQ(Lib.Count(), 2 * N);
    for (const int32_t I : {0, N - 1, 2 * N - 1})
        EXPECT_NE(Lib.LoadDevice(I), nullptr);
}

TEST_F(SharedBase, AFileSystemWithoutLocksStillTakesEveryChange)
{
    // The lock call answers as a network mount without a lock service does;
    // every change goes ahead unlocked, as before locks were taken.
    for (const int Refusal : {ENOLCK, EOPNOTSUPP, EINVAL}) {
        SCOPED_TRACE(std::strerror(Refusal));
        int Calls = 0;
        TDeviceLibrary::SetLockCall([&](int) {
            ++Calls;
            errno = Refusal;
            return -1;
        });
        WriteBase({R[0], R[1], R[3]});
        TDeviceLibrary Lib(P);
        Lib.StoreDevice(-1, *LibDevice(QStringLiteral("new"), 5));
        Lib.StoreDevice(1, *LibDevice(QStringLiteral("r1"), 6));
        Lib.DeleteDevice(2);
        EXPECT_GE(Calls, 3) << "every change asked for the lock";
        const QList<QByteArray> After = Records(ReadAll(P));
        ASSERT_EQ(After.size(), 3);
        EXPECT_EQ(After[0], R[0]);
        EXPECT_EQ(Names(Lib), (QStringList{"r0", "r1", "new"}));
        EXPECT_EQ(ValueOf(Lib.LoadDevice(1)), 6);
        EXPECT_EQ(ValueOf(TDeviceLibrary(P).LoadDevice(2)), 5);
        EXPECT_EQ(Files(), QStringList{QStringLiteral("base.qcf")});

        // A new base file is made there too; an append that fails after
        // making it removes it again.
        ASSERT_TRUE(QFile::remove(P));
        TDeviceLibrary Fresh(P);
        Fresh.StoreDevice(-1, *LibDevice(QStringLiteral("first"), 1));
        EXPECT_EQ(Names(TDeviceLibrary(P)), QStringList{"first"});
        ASSERT_TRUE(QFile::remove(P));
        {
            // The disk is full after the header: the file size limit stops
            // writes even for root.
            struct rlimit Old {};
            ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &Old), 0);
            auto *OldHandler = std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit Small = Old;
            Small.rlim_cur = 50;
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &Small), 0);
            const QString M = Raised([&] { Fresh.StoreDevice(-1, *LibDevice(QStringLiteral("second"), 2)); });
            setrlimit(RLIMIT_FSIZE, &Old);
            std::signal(SIGXFSZ, OldHandler);
            EXPECT_EQ(M, QString::fromUtf8("DevLib: Ошибка записи"));
        }
        EXPECT_FALSE(QFile::exists(P)) << "no empty base file is left";
        EXPECT_EQ(Fresh.Count(), 0);
        EXPECT_TRUE(Files().isEmpty());
    }

    // Another failure of the lock call is no sign of such a file system: the
    // change fails and an empty base file it made goes again.
    TDeviceLibrary::SetLockCall([](int) {
        errno = EBADF;
        return -1;
    });
    TDeviceLibrary Lib(P);
    EXPECT_EQ(Raised([&] { Lib.StoreDevice(-1, *LibDevice(QStringLiteral("x"), 1)); }),
              QStringLiteral("DevLib: ") + kOpenError);
    EXPECT_FALSE(QFile::exists(P));
    EXPECT_TRUE(Files().isEmpty());
}

TEST_F(SharedBase, WithoutLocksEverySaveThatSucceededIsInTheFile)
{
    // Two programs append to one base file on a mount without a lock
    // service: nothing keeps them apart, so each may write its new file from
    // a directory the other has just made stale. A save may fail, but never
    // report success for a record that the other's rename then drops.
    const int N = 200;
    QTemporaryDir Lists;
    ASSERT_TRUE(Lists.isValid());
    const auto Run = [&](char Who) {
        TDeviceLibrary::SetLockCall([](int) {
            errno = ENOLCK;
            return -1;
        });
        TDeviceLibrary Lib(P);
        QByteArray Saved;
        for (int I = 0; I < N; ++I) {
            const QString Name = QStringLiteral("%1-%2").arg(QChar(Who)).arg(I);
            try {
                Lib.StoreDevice(-1, *LibDevice(Name, I));
                Saved += Name.toLatin1() + '\n';
            } catch (const DevLibException &) {
            }
        }
        WriteFile(Lists.filePath(QString(QChar(Who))), Saved);
    };
    const TRace Race = RaceWithAChild(Run);
    ASSERT_TRUE(Race.ParentError.isEmpty()) << Race.ParentError.toStdString();
    ASSERT_EQ(Race.ChildExit, 0);

    QStringList Reported;
    for (const char Who : {'p', 'c'})
        for (const QByteArray &Name : ReadAll(Lists.filePath(QString(QChar(Who)))).split('\n'))
            if (!Name.isEmpty())
                Reported << QString::fromLatin1(Name);
    const QList<QByteArray> Recs = Records(ReadAll(P));
    QStringList Kept;
    for (const QByteArray &Rec : Recs)
        Kept << NameOf(Rec);
    std::printf("saves reported: %lld of %d, records kept: %lld\n", qlonglong(Reported.size()), 2 * N,
                qlonglong(Kept.size()));
    EXPECT_GE(Reported.size(), N) << "most saves go through";
    QStringList Sorted = Kept;
    Sorted.sort();
    Reported.sort();
    EXPECT_EQ(Sorted, Reported) << "every save reported is in the file once, and no other";
    // Each record is the one that save wrote.
    TDeviceLibrary Lib(P);
    ASSERT_EQ(Lib.Count(), Recs.size());
    for (int32_t I = 0; I < Lib.Count(); ++I) {
        SCOPED_TRACE(Kept[I].toStdString());
        EXPECT_EQ(ValueOf(Lib.LoadDevice(I)), Kept[I].mid(2).toInt());
    }
    EXPECT_EQ(Files(), QStringList{QStringLiteral("base.qcf")}) << "no temporary file left";
}

namespace {

// Polls Cond every 50 microseconds for up to 10 s; whether it came true.
bool WaitFor(const std::function<bool()> &Cond)
{
    QElapsedTimer T;
    T.start();
    while (!Cond()) {
        if (T.elapsed() > 10000)
            return false;
        ::usleep(50);
    }
    return true;
}

// One byte from a pipe within 10 s.
bool TakeByte(int Fd)
{
    pollfd P{Fd, POLLIN, 0};
    char C = 0;
    return ::poll(&P, 1, 10000) == 1 && ::read(Fd, &C, 1) == 1;
}

} // namespace

TEST_F(SharedBase, WithoutLocksNoChangeIsReportedDoneThatTheFileLacks)
{
    // Two programs on a mount without a lock service, the other one let go
    // by this one at the moment its change is about to put its result in
    // place: the other's file lands just before that step, or just after
    // it (the other has made its file from the file as it was, and looked,
    // before this one's step). A change may fail, but one reported done is
    // in the file, record for record.
    enum class TWait { Landed, Ready, None };
    struct TCase {
        const char *What;
        std::function<void(TDeviceLibrary &)> Ours;
        bool Removing; // the step: the base file taken away, else renamed over
        TWait Wait;
        std::function<void(TDeviceLibrary &)> Theirs; // none: the file removed once ours has landed
        bool TheirsAfterOurs;
        QString OurError;
        QList<std::pair<QString, int32_t>> Left;
    };
    const auto Append = [](const char *Name, int32_t Value) {
        return [=](TDeviceLibrary &L) { L.StoreDevice(-1, *LibDevice(QString::fromLatin1(Name), Value)); };
    };
    const auto Replace = [](int32_t Value) {
        return [=](TDeviceLibrary &L) { L.StoreDevice(0, *LibDevice(QStringLiteral("x"), Value)); };
    };
    const auto Delete = [](TDeviceLibrary &L) { L.DeleteDevice(0); };
    // Under one name, size and sum: the same bytes in another order.
    const int32_t OurX = 0x0102;
    const int32_t TheirX = 0x0201;
    const TCase Cases[] = {
        {"a delete of the last record; an append lands just before the file goes", Delete, true, TWait::Landed,
         Append("y", 11), false, QString(), {{"y", 11}}},
        {"a delete of the last record; an append made from the file lands just after it went", Delete, true,
         TWait::Ready, Append("y", 11), true, QString(), {{"y", 11}}},
        {"a replace; another replace of the same record under one name, size and sum lands just after",
         Replace(OurX), false, TWait::Ready, Replace(TheirX), true,
         QString::fromUtf8("Конфигурация x изменена или удалена другой программой"), {{"x", TheirX}}},
        {"an append; the file is removed just after it landed", Append("y", 11), false, TWait::None, nullptr, true,
         QString(), {{"y", 11}}},
    };
    // When each program took its step, shared by both: a step of the other
    // that comes more than 15 ms after ours (a busy machine) comes after the
    // look that a change takes 20 ms after its own, and the try tells
    // nothing; it is made again.
    struct TTimes {
        std::atomic<int64_t> Ours;
        std::atomic<int64_t> Theirs;
    };
    void *Shared = ::mmap(nullptr, sizeof(TTimes), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(Shared, MAP_FAILED);
    const auto Unmap = qScopeGuard([Shared] { ::munmap(Shared, sizeof(TTimes)); });
    auto *Times = new (Shared) TTimes{};
    const auto Now = [] { return std::chrono::steady_clock::now().time_since_epoch().count(); };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.What);
        for (int Try = 1;; ++Try) {
            TDeviceLibrary::SetLockCall(nullptr);
            QFile::remove(P);
            TDeviceLibrary(P).StoreDevice(-1, *LibDevice(QStringLiteral("x"), 7));
            const TFileIdentity Initial = FileIdentityOfPath(P);
            TDeviceLibrary::SetLockCall([](int) {
                errno = ENOLCK;
                return -1;
            });
            Times->Ours = 0;
            Times->Theirs = 0;
            int Go[2];
            int Ready[2];
            ASSERT_EQ(::pipe(Go), 0);
            ASSERT_EQ(::pipe(Ready), 0);
            bool Acted = false;
            const TRace Race = RaceWithAChild([&](char Who) {
                TDeviceLibrary Lib(P);
                if (Who == 'p') {
                    TDeviceLibrary::SetOnPut([&](bool Removing) {
                        if (Acted || Removing != C.Removing)
                            return;
                        Acted = true;
                        const TFileIdentity Before = FileIdentityOfPath(P);
                        if (::write(Go[1], "g", 1) != 1)
                            return;
                        if (C.Wait == TWait::Landed)
                            WaitFor([&] { return !(FileIdentityOfPath(P) == Before); });
                        else if (C.Wait == TWait::Ready)
                            TakeByte(Ready[0]);
                        Times->Ours = Now();
                    });
                    C.Ours(Lib);
                    return;
                }
                if (!TakeByte(Go[0]))
                    throw Exception(QStringLiteral("never let go"));
                if (!C.Theirs) {
                    WaitFor([&] { return !(FileIdentityOfPath(P) == Initial); });
                    Times->Theirs = Now();
                    ::unlink(QFile::encodeName(P).constData());
                    return;
                }
                bool Once = false;
                if (C.TheirsAfterOurs) {
                    TDeviceLibrary::SetOnPut([&](bool) {
                        if (std::exchange(Once, true))
                            return;
                        const TFileIdentity Before = FileIdentityOfPath(P);
                        if (::write(Ready[1], "r", 1) == 1)
                            WaitFor([&] { return !(FileIdentityOfPath(P) == Before); });
                        Times->Theirs = Now();
                    });
                }
                C.Theirs(Lib);
            });
            for (const int Fd : {Go[0], Go[1], Ready[0], Ready[1]})
                ::close(Fd);
            TDeviceLibrary::SetOnPut(nullptr);
            TDeviceLibrary::SetLockCall(nullptr);
            const int64_t Late = Times->Theirs - Times->Ours;
            if (C.TheirsAfterOurs && Late > 15000000 && Try < 10) {
                std::printf("the other program took its step %lld ms after ours: again\n", qlonglong(Late / 1000000));
                continue;
            }
            EXPECT_TRUE(Acted) << "the other program was let go";
            EXPECT_EQ(Race.ParentError, C.OurError);
            EXPECT_EQ(Race.ChildExit, 0) << "the other program's change is done";
            QList<std::pair<QString, int32_t>> Left;
            if (QFile::exists(P)) {
                TDeviceLibrary Final(P);
                for (int32_t I = 0; I < Final.Count(); ++I)
                    Left.append({Final.Items(I).Name, ValueOf(Final.LoadDevice(I))});
            }
            EXPECT_EQ(Left, C.Left);
            EXPECT_EQ(Files(), QStringList{QStringLiteral("base.qcf")}) << "no temporary file left";
            break;
        }
    }
}

TEST_F(SharedBase, AChangeTheSystemRefusesCarriesTheSystemsReason)
{
    WriteBase({R[0]});
    const QByteArray Before = ReadAll(P);
    int Holder = -1;
    const auto Free = [&] {
        if (Holder >= 0)
            ::close(Holder);
        Holder = -1;
    };
    struct TCase {
        const char *What;
        QString Base;
        std::function<void()> Make;
        QString Message;
        QString Reason;
    };
    const TCase Cases[] = {
        {"a name of 256 bytes", Dir.filePath(QString(256, u'x')), [] {}, kOpenError, SystemReason(ENAMETOOLONG)},
        // Told apart from a file that cannot be opened at all.
        {"a lock held past the wait", P,
         [&] {
             Holder = ::open(QFile::encodeName(P).constData(), O_RDWR | O_CLOEXEC);
             ASSERT_GE(Holder, 0);
             ASSERT_EQ(TDeviceLibrary::TryLockFile(Holder), 0);
             TDeviceLibrary::SetLockWaitMs(100);
         },
         kOpenError, QString::fromUtf8("Файл занят другой программой")},
        {"a lock call that fails", P,
         [] {
             TDeviceLibrary::SetLockCall([](int) {
                 errno = EBADF;
                 return -1;
             });
         },
         kOpenError, SystemReason(EBADF)},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.What);
        C.Make();
        TDeviceLibrary Lib(C.Base);
        QString Message = QStringLiteral("<no exception>");
        QString Reason;
        try {
            Lib.StoreDevice(-1, *LibDevice(QStringLiteral("x"), 1));
        } catch (const DevLibException &E) {
            Message = E.Message();
            Reason = E.Reason();
        }
        Free();
        TDeviceLibrary::SetLockCall(nullptr);
        EXPECT_EQ(Message, C.Message) << "the message stays as it was";
        EXPECT_EQ(Reason, C.Reason);
        EXPECT_EQ(ReadAll(P), Before);
    }
    // A failure the message says in full has no reason.
    WriteFile(P, Header("QCFB") + R[0]);
    TDeviceLibrary Lib(P);
    try {
        Lib.StoreDevice(-1, *LibDevice(QStringLiteral("x"), 1));
        ADD_FAILURE() << "a read-only library took a change";
    } catch (const DevLibException &E) {
        EXPECT_EQ(E.Message(), QString::fromUtf8("Библиотека предназначена только для чтения"));
        EXPECT_TRUE(E.Reason().isEmpty());
    }
}

TEST_F(SharedBase, AnOpenThatFailsForAnotherReasonThanPermissionSaysSo)
{
    struct TCase {
        const char *What;
        std::function<void()> Make;
        bool ExhaustDescriptors;
    };
    const TCase Cases[] = {
        {"a folder", [&] { ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("base.qcf"))); }, false},
        {"a loop of links",
         [&] { ASSERT_EQ(::symlink("base.qcf", QFile::encodeName(P).constData()), 0); }, false},
        {"too many open files", [&] { WriteBase({R[0]}); }, true},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.What);
        C.Make();
        TDeviceLibrary Lib(P);
        EXPECT_FALSE(Lib.ReadOnly());
        QString Error;
        if (C.ExhaustDescriptors) {
            std::vector<int> Fds;
            for (int Fd; (Fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
                Fds.push_back(Fd);
            const int Why = errno;
            Error = Raised([&] { Lib.StoreDevice(-1, *LibDevice(QStringLiteral("x"), 1)); });
            for (const int Fd : Fds)
                ::close(Fd);
            ASSERT_EQ(Why, EMFILE);
        } else {
            Error = Raised([&] { Lib.StoreDevice(-1, *LibDevice(QStringLiteral("x"), 1)); });
        }
        EXPECT_EQ(Error, QStringLiteral("DevLib: ") + kOpenError);
        QDir(Dir.path()).rmdir(QStringLiteral("base.qcf"));
        QFile::remove(P);
        EXPECT_TRUE(Files().isEmpty());
    }
}

TEST_F(SharedBase, TheUserIsToldWhileAChangeWaitsForTheLock)
{
    WriteBase({R[0]});
    TDeviceLibrary Lib(P);
    QList<bool> Told;
    Lib.SetOnLockWait([&](bool Waiting) { Told.append(Waiting); });
    Lib.StoreDevice(-1, *LibDevice(QStringLiteral("free"), 1));
    EXPECT_TRUE(Told.isEmpty()) << "no wait, nothing told";

    // Another holder gives the lock back after some tries: told once that
    // the wait starts, and that it ends before the change is done.
    const int Held = ::open(QFile::encodeName(P).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(Held, 0);
    ASSERT_EQ(TDeviceLibrary::TryLockFile(Held), 0);
    int Tries = 0;
    int HeldFd = Held;
    QList<bool> ToldAtRelease;
    TDeviceLibrary::SetLockCall([&](int Fd) {
        if (++Tries == 5) {
            ToldAtRelease = Told;
            ::close(HeldFd);
            HeldFd = -1;
        }
        return TDeviceLibrary::TryLockFile(Fd);
    });
    Lib.StoreDevice(-1, *LibDevice(QStringLiteral("waited"), 2));
    EXPECT_EQ(ToldAtRelease, QList<bool>{true});
    EXPECT_EQ(Told, (QList<bool>{true, false}));
    EXPECT_EQ(Names(Lib), (QStringList{"r0", "free", "waited"}));

    // A wait that runs out ends too, before the error is raised.
    Told.clear();
    const int Again = ::open(QFile::encodeName(P).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(Again, 0);
    ASSERT_EQ(TDeviceLibrary::TryLockFile(Again), 0);
    TDeviceLibrary::SetLockCall(nullptr);
    TDeviceLibrary::SetLockWaitMs(100);
    EXPECT_EQ(Raised([&] { Lib.DeleteDevice(0); }), QStringLiteral("DevLib: ") + kOpenError);
    ::close(Again);
    EXPECT_EQ(Told, (QList<bool>{true, false}));
}

namespace {

// Two processes store N records each into base.qcf and base.qcf2 of one
// folder at the same time: files of one stem, which once shared their
// temporary name (base.bak) and with it each other's records. With Users, each
// process is a user of its own (4201 and 4202), each owning its base file;
// else both are this user. Every save must succeed and each file must hold
// its own records once, in order, none of the other's, with its owner and
// its mode, and nothing else is left in the folder.
void StoreIntoBasesOfOneTemporaryName(const QString &Folder, bool Users)
{
    const int N = kRaceStores;
    const QString P1 = Folder + QStringLiteral("/base.qcf");
    const QString P2 = Folder + QStringLiteral("/base.qcf2");
    const uid_t Owner1 = Users ? 4201 : ::geteuid();
    const uid_t Owner2 = Users ? 4202 : ::geteuid();
    for (const auto &[File, Owner] : {std::pair{P1, Owner1}, std::pair{P2, Owner2}}) {
        WriteFile(File, Header());
        ASSERT_EQ(::chmod(QFile::encodeName(File).constData(), 0644), 0);
        ASSERT_EQ(::chown(QFile::encodeName(File).constData(), Owner, Owner), 0);
    }
    const auto Run = [&](char Who) {
        const bool Child = Who == 'c';
        if (Users && !asuser::BecomeUser(Child ? Owner2 : Owner1, Child ? Owner2 : Owner1))
            throw Exception(QStringLiteral("cannot become the user"));
        TDeviceLibrary::SetLockWaitMs(120000);
        TDeviceLibrary Lib(Child ? P2 : P1);
        int Failed = 0;
        QString First;
        for (int I = 0; I < N; ++I) {
            try {
                Lib.StoreDevice(-1, *LibDevice(QStringLiteral("%1-%2").arg(QChar(Who)).arg(I), I));
            } catch (const Exception &E) {
                if (Failed++ == 0)
                    First = E.Message();
            }
        }
        std::printf("%c: %d saves, %d failed%s%s\n", Who, N, Failed, Failed ? ", first: " : "",
                    First.toStdString().c_str());
        std::fflush(stdout);
        if (Failed > 0)
            throw Exception(QStringLiteral("%1 of %2 saves failed: %3").arg(Failed).arg(N).arg(First));
    };
    const TRace Race = RaceWithAChild(Run, Users);
    EXPECT_TRUE(Race.ParentError.isEmpty()) << Race.ParentError.toStdString();
    EXPECT_EQ(Race.ChildExit, 0) << "the child's saves failed";

    for (const auto &[File, Who, Owner] : {std::tuple{P1, 'p', Owner1}, std::tuple{P2, 'c', Owner2}}) {
        SCOPED_TRACE(File.toStdString());
        QStringList Expected;
        for (int I = 0; I < N; ++I)
            Expected << QStringLiteral("%1-%2").arg(QChar(Who)).arg(I);
        QStringList Stored;
        for (const QByteArray &Rec : Records(ReadAll(File)))
            Stored << NameOf(Rec);
        std::printf("%s: %lld records\n", QFile::encodeName(File).constData(), qlonglong(Stored.size()));
        EXPECT_EQ(Stored, Expected) << "every record of its own once, in order, none of the other's";
        struct stat St {};
        ASSERT_EQ(::stat(QFile::encodeName(File).constData(), &St), 0);
        EXPECT_EQ(St.st_uid, Owner);
        EXPECT_EQ(St.st_mode & 07777, mode_t(0644));
        TDeviceLibrary Lib(File);
        ASSERT_EQ(Lib.Count(), N);
        EXPECT_EQ(ValueOf(Lib.LoadDevice(N - 1)), N - 1);
    }
    EXPECT_EQ(QDir(Folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{QStringLiteral("base.qcf"), QStringLiteral("base.qcf2")}))
        << "no temporary file left";
}

} // namespace

TEST_F(SharedBase, TwoBaseFilesOfOneTemporaryNameNeverTakeEachOthersRecords)
{
    StoreIntoBasesOfOneTemporaryName(Dir.path(), false);
}

TEST_F(SharedBase, TwoUsersStoringIntoBasesOfOneTemporaryNameLoseNothing)
{
    if (!asuser::IsRoot())
        GTEST_SKIP() << "only root can play two users";
    // Team folders both may write: without the sticky bit, with it, and one
    // they may write but not read (no lock on the folder could be taken).
    for (const mode_t Mode : {mode_t(0777), mode_t(01777), mode_t(0333)}) {
        SCOPED_TRACE(Mode);
        const QString Folder = Dir.filePath(QStringLiteral("team%1").arg(Mode, 0, 8));
        ASSERT_TRUE(QDir().mkdir(Folder));
        ASSERT_EQ(::chmod(QFile::encodeName(Dir.path()).constData(), 0755), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(Folder).constData(), Mode), 0);
        StoreIntoBasesOfOneTemporaryName(Folder, true);
    }
}

TEST_F(SharedBase, ALinkTurnedElsewhereWhileAChangeWaitsTakesTheChangeThere)
{
    ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("a")));
    ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("b")));
    const QString A = Dir.filePath(QStringLiteral("a/base.qcf"));
    const QString B = Dir.filePath(QStringLiteral("b/base.qcf"));
    WriteFile(A, Header() + R[0]);
    WriteFile(B, Header() + R[1]);
    const QByteArray Link = QFile::encodeName(Dir.filePath(QStringLiteral("link.qcf")));
    ASSERT_EQ(::symlink("a/base.qcf", Link.constData()), 0);
    TDeviceLibrary Lib(Dir.filePath(QStringLiteral("link.qcf")));
    ASSERT_EQ(Names(Lib), QStringList{"r0"});
    // The team turns the link to b while the change takes a's lock.
    int Calls = 0;
    TDeviceLibrary::SetLockCall([&](int Fd) {
        if (++Calls == 1) {
            ::unlink(Link.constData());
            EXPECT_EQ(::symlink("b/base.qcf", Link.constData()), 0);
        }
        return TDeviceLibrary::TryLockFile(Fd);
    });
    Lib.StoreDevice(-1, *LibDevice(QStringLiteral("new"), 7));
    EXPECT_GE(Calls, 2) << "the change started again at b";
    EXPECT_EQ(ReadAll(A), Header() + R[0]) << "a is left alone";
    EXPECT_EQ(Names(TDeviceLibrary(B)), (QStringList{"r1", "new"}));
    EXPECT_EQ(Names(Lib), (QStringList{"r1", "new"}));
    EXPECT_FALSE(Lib.FileChanged());
}
