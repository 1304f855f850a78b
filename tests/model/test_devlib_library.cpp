// The device base file. Every file the tests read is built here byte by byte,
// independent of the writer; every file the writer makes is taken apart here
// byte by byte.
#include "tests/support/libfamily.h"
#include "tests/support/basefile.h"
#include "tests/support/aclbytes.h"
#include "tests/support/asuser.h"
#include "tests/support/fileaccess.h"
#include "tests/support/freshwatch.h"
#include "common/codepage.h"
#include "common/savewhole.h"
#include "model/devlib.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <ostream>
#include <QElapsedTimer>
#include <grp.h>
#include <sys/resource.h>
#include <algorithm>
#include <array>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

// Readable values in failure messages.
void PrintTo(const QString &S, std::ostream *Os)
{
    *Os << '"' << S.toStdString() << '"';
}
// Prints the size and at most the first 64 bytes in hex, then " ..." when more follow, so a failed
// comparison of whole base files stays readable: a 106-byte file shows "106 bytes: " and 64 hex
// pairs, then " ...". gtest uses a PrintTo overload it can find when it prints a value in a
// failure message.
void PrintTo(const QByteArray &B, std::ostream *Os)
{
    *Os << B.size() << " bytes: " << B.left(64).toHex(' ').toStdString() << (B.size() > 64 ? " ..." : "");
}

namespace {

using namespace basefile;

// The library's messages, compared verbatim. Listing errors add a space and the file's path, as
// kReadError + u' ' + P does in the tests; load and write errors come without the path.
const QString kReadError = QString::fromUtf8("Ошибка чтения файла");
const QString kBadFormat = QString::fromUtf8("Неправильный формат файла");
const QString kCorrupted = QString::fromUtf8("База приборов испорчена");
const QString kOpenError = QString::fromUtf8("Ошибка открытия файла");
const QString kOldFormat = QString::fromUtf8("Старый формат библиотек не поддерживается");
const QString kReadOnly = QString::fromUtf8("Библиотека предназначена только для чтения");
const QString kWriteFileError = QString::fromUtf8("Ошибка записи в файл");
const QString kWriteError = QString::fromUtf8("Ошибка записи");
const QString kNoRecord = QString::fromUtf8("Запись отсутствует");

// The message of the exception F raises; a DevLibException is marked so that
// the class is checked along with the text.
QString Raised(const std::function<void()> &F)
{
    // Runs F and turns its outcome into one string for EXPECT_EQ. Handlers are tried in order, so
    // a DevLibException is caught by the first one and gets the prefix even where the second would
    // also match it. Any other Exception gives its bare message, as "Range check error" does.
    try {
        F();
    } catch (const DevLibException &E) {
        return QStringLiteral("DevLib: ") + E.Message();
    } catch (const Exception &E) {
        return E.Message();
    }
    // A normal return gives a sentinel text, so a test that expects success compares it like any
    // message, and an exception that fails to come shows as a plain mismatch.
    return QStringLiteral("<no exception>");
}
// The expected form of a DevLibException message as Raised and RaisedWithReason report it.
QString DevLib(const QString &M)
{
    return QStringLiteral("DevLib: ") + M;
}
// As Raised, with the system's reason of a DevLibException after " | ".
QString RaisedWithReason(const std::function<void()> &F)
{
    try {
        F();
    } catch (const DevLibException &E) {
        // Reason() follows " | ", so one comparison checks both the message and the system's
        // words, as the read-failure tests do with SystemReason(EIO).
        return QStringLiteral("DevLib: ") + E.Message() + QStringLiteral(" | ") + E.Reason();
    } catch (const Exception &E) {
        return E.Message();
    }
    return QStringLiteral("<no exception>");
}

// A zone child as DeviceNode lays it out: a node of class 9002 with the name in parameter 1 and
// the mode as a byte in parameter 20.
struct TZoneDef {
    QByteArray Name;
    uint8_t Mode;
};

// The node of a TLibDevice as the record form lays it out.
QByteArray DeviceNode(const QByteArray &Name, const QByteArray &T2, const QByteArray &T3, int32_t Value,
                      const QByteArray &Note = {}, const QList<TZoneDef> &Zones = {})
{
    // One 9002 node per zone, in the given order, as children of the device node; an empty Zones
    // gives a device node with no children, which is how ListsAndLoadsHandBuiltBase builds its
    // second record.
    QList<QByteArray> Children;
    for (const TZoneDef &Z : Zones)
        Children.append(Node(9002, StrPar(1, Z.Name) + BytePar(20, Z.Mode)));
    // The device node holds class 9001 with parameters 1, 3, 4, 10 and 11 in this order. Tests
    // compare the writer's output to this byte for byte, so a device made by MakeDevice is
    // expected with {{"default", 0}} as its zones, the one zone it carries.
    return Node(9001, StrPar(1, Name) + StrPar(3, T2) + StrPar(4, T3) + IntPar(10, Value) + StrPar(11, Note),
                Children);
}

// Creates the device through the class factory, which hands back a TDevice; the static_cast relies
// on the factory making a TLibDevice for TLibDevice::StaticClass().
std::unique_ptr<TLibDevice> MakeDevice(const QString &Name, int32_t Value, const QString &T2 = {},
                                       const QString &T3 = {})
{
    std::unique_ptr<TDevice> D = TDevice::CreateNamed(TLibDevice::StaticClass(), Name);
    // Ownership passes from D to L here, so the returned pointer is the only owner and the object
    // is deleted once.
    auto *L = static_cast<TLibDevice *>(D.release());
    L->Value = Value;
    L->SetText2(T2);
    L->SetText3(T3);
    return std::unique_ptr<TLibDevice>(L);
}

// Null when the loaded device is not a TLibDevice; tests that go on to read its fields first
// ASSERT_TRUE on the result.
TLibDevice *AsLib(const std::unique_ptr<TDevice> &D)
{
    return dynamic_cast<TLibDevice *>(D.get());
}

// Bytes read by this process so far (rchar of /proc/self/io); -1 when the
// kernel does not tell.
qint64 BytesRead()
{
    // The first line of /proc/self/io reads "rchar: N"; mid(6) skips the six characters "rchar:"
    // and trimmed() drops the space and newline. rchar counts the bytes the process's read calls
    // returned, so tests take differences around one step.
    QFile F(QStringLiteral("/proc/self/io"));
    if (!F.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    const QByteArray Line = F.readLine();
    if (!Line.startsWith("rchar:"))
        return -1;
    return Line.mid(6).trimmed().toLongLong();
}

// SetUp calls RegisterLibFamily before every test and stops the test at once if the temporary
// folder could not be made.
class DeviceLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterLibFamily();
        ASSERT_TRUE(Dir.isValid());
    }
    // The lock wait and the read, copy and lock hooks are static settings of TDeviceLibrary; they
    // go back to a 10000 ms wait and no hooks here, because an ASSERT that ends a test early would
    // otherwise leave a failing read or lock hook in place for every later test.
    void TearDown() override
    {
        TDeviceLibrary::SetLockWaitMs(10000);
        TDeviceLibrary::SetLockCall(nullptr);
        TDeviceLibrary::SetReadCall(nullptr);
        TDeviceLibrary::SetCopyCall(nullptr);
    }
    QString Path(const QString &Name) const { return Dir.filePath(Name); }
    // Hidden entries are listed too, so a temporary file whose name starts with a dot would still
    // show as a leftover.
    QStringList Files() const { return QDir(Dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); }

    QTemporaryDir Dir;
};

} // namespace

TEST_F(DeviceLibrary, MissingFileIsEmptyAndFirstStoreWritesExactLayout)
{
    const QString P = Path(QStringLiteral("base.qcf"));
    TDeviceLibrary Lib(P);
    EXPECT_EQ(Lib.Count(), 0);
    EXPECT_FALSE(Lib.ReadOnly());
    EXPECT_EQ(Lib.FileName(), P);
    // An empty library has no item 0: Items raises the plain index error, not a DevLibException.
    EXPECT_EQ(Raised([&] { Lib.Items(0); }), QStringLiteral("List index out of bounds (0)"));
    EXPECT_FALSE(QFileInfo::exists(P)) << "reading must not create the file";

    auto D = MakeDevice(QString::fromUtf8("Склад"), -2, QStringLiteral("t2"), QStringLiteral("t3"));
    // Child(0) is the zone the new device carries; its mode 7 comes back as the mode byte of the
    // expected zone node.
    static_cast<TLibZone *>(D->Child(0))->Mode = 7;
    Lib.StoreDevice(-1, *D);

    // "Склад" in code page 1251, spelled out.
    const QByteArray Name("\xD1\xEA\xEB\xE0\xE4");
    const QByteArray Data = DeviceNode(Name, "t2", "t3", -2, {}, {{"default", 7}});
    const QByteArray File = ReadAll(P);
    // The layout traced: 6 header bytes, one 100-byte entry, then the data. The entry holds 64
    // bytes of name at 6, 16 of Text2 at 70, 12 of Text3 at 86, the data's sum word at 98, its
    // size as a double word at 100, and at 104 the check word over the 98 bytes from 6 to 103.
    ASSERT_EQ(File.size(), 6 + 100 + Data.size());
    // The signature QCFF, then version 4 as a little-endian word.
    EXPECT_EQ(File.left(6), QByteArray("QCFF\x04\x00", 6));
    EXPECT_EQ(File.mid(6, 64), Field(Name, 64));
    EXPECT_EQ(File.mid(70, 16), Field("t2", 16));
    EXPECT_EQ(File.mid(86, 12), Field("t3", 12));
    EXPECT_EQ(PeekWord(File.constData() + 98), Sum16(Data));
    EXPECT_EQ(PeekDWord(File.constData() + 100), uint32_t(Data.size()));
    EXPECT_EQ(PeekWord(File.constData() + 104), Sum16(File, 6, 98));
    EXPECT_EQ(File.mid(106), Data);
    // The written tree ends in a zero byte, the last byte of the file.
    EXPECT_EQ(File.back(), '\0');
    EXPECT_EQ(Files(), QStringList{QStringLiteral("base.qcf")}) << "no temporary file remains";

    ASSERT_EQ(Lib.Count(), 1);
    EXPECT_EQ(Lib.Items(0).Name, QString::fromUtf8("Склад"));
    EXPECT_EQ(Lib.Items(0).Text2, QStringLiteral("t2"));
    // Offset points at the data, past the 6-byte header and the 100-byte entry, not at the entry
    // itself.
    EXPECT_EQ(Lib.Items(0).Offset, 106);
    EXPECT_EQ(Lib.Items(0).Size, Data.size());
    EXPECT_EQ(Lib.Items(0).Sum, Sum16(Data));
}

TEST_F(DeviceLibrary, ListsAndLoadsHandBuiltBase)
{
    const QByteArray D1 = DeviceNode("first", "A", "B", 1234, "note", {{"z1", 1}, {"z2", 2}});
    // A stored device without children: the default zone must not reappear.
    const QByteArray D2 = DeviceNode("\xD1\xEA\xEB\xE0\xE4", "", "", -7);
    const QString P = Path(QStringLiteral("base.qcf"));
    // Both records are written by hand, so the reader is tested against the layout and not against
    // the writer.
    WriteFile(P, Header() + Record("first", "A", "B", D1) + Record("\xD1\xEA\xEB\xE0\xE4", "", "", D2));

    TDeviceLibrary Lib(P);
    ASSERT_EQ(Lib.Count(), 2);
    EXPECT_FALSE(Lib.ReadOnly());
    EXPECT_FALSE(Lib.OldFormat());
    EXPECT_EQ(Lib.Items(0).Name, QStringLiteral("first"));
    EXPECT_EQ(Lib.Items(0).Text2, QStringLiteral("A"));
    EXPECT_EQ(Lib.Items(0).Text3, QStringLiteral("B"));
    EXPECT_EQ(Lib.Items(0).Offset, 106);
    EXPECT_EQ(Lib.Items(1).Name, QString::fromUtf8("Склад"));
    // The second data starts after the first data and the second 100-byte entry: 106 + D1.size() +
    // 100.
    EXPECT_EQ(Lib.Items(1).Offset, 106 + D1.size() + 100);
    EXPECT_EQ(Lib.Items(1).Size, D2.size());
    EXPECT_EQ(Lib.Items(1).Sum, Sum16(D2));
    EXPECT_EQ(Raised([&] { Lib.Items(2); }), QStringLiteral("List index out of bounds (2)"));
    // A negative index is out of bounds too, reported with the index as given.
    EXPECT_EQ(Raised([&] { Lib.Items(-1); }), QStringLiteral("List index out of bounds (-1)"));

    std::unique_ptr<TDevice> A = Lib.LoadDevice(0);
    ASSERT_TRUE(AsLib(A));
    EXPECT_EQ(A->Name(), QStringLiteral("first"));
    EXPECT_EQ(A->Text2(), QStringLiteral("A"));
    EXPECT_EQ(A->Text3(), QStringLiteral("B"));
    EXPECT_EQ(AsLib(A)->Value, 1234);
    EXPECT_EQ(AsLib(A)->Note, QStringLiteral("note"));
    ASSERT_EQ(A->ChildCount(), 2);
    EXPECT_EQ(A->Child(1)->Name(), QStringLiteral("z2"));
    EXPECT_EQ(static_cast<TLibZone *>(A->Child(1))->Mode, 2);
    // Loaded zones point back to their device, and a freshly loaded device counts as unmodified.
    EXPECT_EQ(A->Child(1)->Parent(), A.get());
    EXPECT_FALSE(A->GetModified());

    std::unique_ptr<TDevice> B = Lib.LoadDevice(1);
    EXPECT_EQ(B->Name(), QString::fromUtf8("Склад"));
    EXPECT_EQ(AsLib(B)->Value, -7);
    EXPECT_EQ(B->ChildCount(), 0);
}

TEST_F(DeviceLibrary, EmptyPartialAndTruncatedFiles)
{
    const QByteArray D = DeviceNode("a", "", "", 1);
    const QByteArray Rec = Record("a", "", "", D);
    struct TCase {
        const char *What;
        QByteArray File;
        int Count;
    };
    // Where the file simply ends, listing stops without an error: the empty file and a bare
    // header, QCFB or QCFF, list nothing, and a 40-byte piece of a second entry is dropped. A
    // record whose entry is whole but whose data is 5 bytes short is still listed; only loading it
    // raises kReadError, without the path.
    const TCase Cases[] = {
        {"empty file", QByteArray(), 0},
        {"header only", Header(), 0},
        {"read-only library header only", Header("QCFB"), 0},
        {"partial 40-byte entry after a record", Header() + Rec + Entry("b", "", "", 0, 0).left(40), 1},
        {"data cut short", Header() + Rec + Rec.left(100 + D.size() - 5), 2},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.What);
        // Each case overwrites the same file and lists it with a new TDeviceLibrary.
        const QString P = Path(QStringLiteral("f.qcf"));
        WriteFile(P, C.File);
        TDeviceLibrary Lib(P);
        EXPECT_EQ(Lib.Count(), C.Count);
        if (C.Count > 0) {
            EXPECT_EQ(Lib.LoadDevice(0)->Name(), QStringLiteral("a"));
        }
        if (C.Count == 2) {
            EXPECT_EQ(Raised([&] { Lib.LoadDevice(1); }), DevLib(kReadError));
        }
    }
}

TEST_F(DeviceLibrary, DamagedDirectoryRaisesWithFileName)
{
    const QByteArray D = DeviceNode("a", "", "", 1);
    const QByteArray Rec = Record("a", "", "", D);
    struct TCase {
        const char *What;
        QByteArray File;
        QString Message;
    };
    // The expected messages carry this whole path, several dots included, after a space.
    const QString P = Path(QStringLiteral("Data.2020.qcf"));
    // Headers of 3 and 5 bytes are read errors; a wrong signature or version 2, 5 or 0x400 is a
    // format error. Header("QCFF", 0x400) puts the 4 in the word's high byte, so a reader taking
    // the other byte order would accept it. A size above 65535 raises the plain "Range check
    // error", without prefix or path, though no data follows the entry.
    const TCase Cases[] = {
        {"short header", QByteArray("QCF"), DevLib(kReadError + u' ' + P)},
        {"five bytes", QByteArray("QCFF\x04", 5), DevLib(kReadError + u' ' + P)},
        {"bad signature", Header("QCFX") + Rec, DevLib(kBadFormat + u' ' + P)},
        {"bad prefix", Header("XCFF") + Rec, DevLib(kBadFormat + u' ' + P)},
        {"version 5", Header("QCFF", 5) + Rec, DevLib(kBadFormat + u' ' + P)},
        {"version 2", Header("QCFF", 2) + Rec, DevLib(kBadFormat + u' ' + P)},
        {"version 0x0400", Header("QCFF", 0x400) + Rec, DevLib(kBadFormat + u' ' + P)},
        {"check word of the second entry", Header() + Rec + Entry("b", "", "", Sum16(D), D.size(), true) + D,
         DevLib(kCorrupted + u' ' + P)},
        {"size above 65535", Header() + Entry("b", "", "", 0, 65536), QStringLiteral("Range check error")},
        {"size 2^32-1", Header() + Entry("b", "", "", 0, 0xFFFFFFFFu), QStringLiteral("Range check error")},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.What);
        WriteFile(P, C.File);
        EXPECT_EQ(Raised([&] { TDeviceLibrary Lib(P); }), C.Message);
    }
}

TEST_F(DeviceLibrary, LoadFailuresNeverReadPastTheData)
{
    const QByteArray Good = DeviceNode("a", "", "", 1);
    QByteArray BadSum = Record("a", "", "", Good);
    // 100 skips the entry, so the flipped bit lands in the data and only the data sum can catch
    // it.
    BadSum[100 + 20] = char(BadSum[100 + 20] ^ 0x10); // data changed, entry kept
    QByteArray ZoneAsDevice = Good;
    // Each copy below overwrites part of the good node with PokeInt or a byte store; the case
    // labels name what each one breaks.
    PokeInt(ZoneAsDevice.data(), 9002);
    QByteArray Unknown = Good;
    PokeInt(Unknown.data(), 4242);
    QByteArray Abstract = Good;
    PokeInt(Abstract.data(), 9003);
    QByteArray TDeviceItself = Good;
    PokeInt(TDeviceItself.data(), 2);
    QByteArray BadType = Good;
    BadType[8] = char(250);
    QByteArray HugeP = Good;
    PokeInt(HugeP.data() + 4, 0x7FFFFFF0);
    QByteArray NoEnd = Good.left(Good.size() - 4);
    struct TCase {
        const char *What;
        QByteArray Record;
        QString Message;
    };
    // The first seven cases all expect kCorrupted: a wrong data sum, no data, three bytes, or a
    // first node whose class is unknown, a zone, abstract or TDevice itself. The tree reader's own
    // errors come through with their text and no DevLib prefix.
    const TCase Cases[] = {
        {"data sum", BadSum, DevLib(kCorrupted)},
        {"empty record", Record("a", "", "", {}), DevLib(kCorrupted)},
        {"three data bytes", Record("a", "", "", QByteArray("\x29\x23\x00", 3)), DevLib(kCorrupted)},
        {"unknown class", Record("a", "", "", Unknown), DevLib(kCorrupted)},
        {"a zone is no device", Record("a", "", "", ZoneAsDevice), DevLib(kCorrupted)},
        {"abstract family base", Record("a", "", "", Abstract), DevLib(kCorrupted)},
        {"TDevice", Record("a", "", "", TDeviceItself), DevLib(kCorrupted)},
        {"tree reader error passes unchanged", Record("a", "", "", BadType), QString::fromUtf8("Неверный тип дванных")},
        {"parameter size beyond the record", Record("a", "", "", HugeP),
         QString::fromUtf8("Ошибка : Позииционирование за границы буфера")},
        {"node without its end", Record("a", "", "", NoEnd),
         QString::fromUtf8("Ошибка : Позииционирование за границы буфера")},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.What);
        const QString P = Path(QStringLiteral("f.qcf"));
        WriteFile(P, Header() + C.Record);
        TDeviceLibrary Lib(P);
        ASSERT_EQ(Lib.Count(), 1);
        EXPECT_EQ(Raised([&] { Lib.LoadDevice(0); }), C.Message);
    }

    // The file vanished after its directory was read.
    const QString P = Path(QStringLiteral("gone.qcf"));
    WriteFile(P, Header() + Record("a", "", "", Good));
    TDeviceLibrary Lib(P);
    ASSERT_TRUE(QFile::remove(P));
    // A load opens the file anew, so the vanished file gives kOpenError, without the path.
    EXPECT_EQ(Raised([&] { Lib.LoadDevice(0); }), DevLib(kOpenError));
}

TEST_F(DeviceLibrary, Version3IsListedWithOemTextsButNeverLoaded)
{
    const QByteArray D = DeviceNode("x", "", "", 1);
    QByteArray BadSum = Record("\x91\xAA\xAB\xA0\xA4", "", "", D);
    // Adding 1 to byte 3 of the second record's data breaks only that record's sum.
    BadSum[100 + 3] = char(BadSum[100 + 3] + 1);
    // "Склад", "Поле" and "Ящ" in the OEM code page 866.
    const QByteArray File = Header("QCFF", 3) + Record("\x91\xAA\xAB\xA0\xA4", "\x8F\xAE\xAB\xA5", "\x9F\xE9", D) + BadSum;
    const QString P = Path(QStringLiteral("old.qcf"));
    WriteFile(P, File);

    TDeviceLibrary Lib(P);
    // Version 3 is accepted for listing: OldFormat is set, yet the base is not read-only.
    EXPECT_TRUE(Lib.OldFormat());
    EXPECT_FALSE(Lib.ReadOnly());
    ASSERT_EQ(Lib.Count(), 2);
    EXPECT_EQ(Lib.Items(0).Name, QString::fromUtf8("Склад"));
    EXPECT_EQ(Lib.Items(0).Text2, QString::fromUtf8("Поле"));
    EXPECT_EQ(Lib.Items(0).Text3, QString::fromUtf8("Ящ"));
    EXPECT_EQ(Lib.IndexOfCaption(QString::fromUtf8("Склад")), 0);
    // The data sum is tested before the format.
    EXPECT_EQ(Raised([&] { Lib.LoadDevice(0); }), DevLib(kOldFormat));
    EXPECT_EQ(Raised([&] { Lib.LoadDevice(1); }), DevLib(kCorrupted));

    // Any rewrite that has to copy an old record is refused; the file stays.
    auto Dev = MakeDevice(QStringLiteral("new"), 5);
    // Appending must copy both old records and deleting record 0 must copy record 1, so both are
    // refused before anything is written.
    EXPECT_EQ(Raised([&] { Lib.StoreDevice(-1, *Dev); }), DevLib(kOldFormat));
    EXPECT_EQ(Raised([&] { Lib.DeleteDevice(0); }), DevLib(kOldFormat));
    EXPECT_EQ(ReadAll(P), File);
    EXPECT_EQ(Lib.Count(), 2);
    EXPECT_TRUE(Lib.OldFormat());
    EXPECT_EQ(Files(), QStringList{QStringLiteral("old.qcf")});
}

TEST_F(DeviceLibrary, RewriteAlwaysMakesQcffVersion4)
{
    // A version-3 base whose only record is replaced needs nothing old: the
    // result is an ordinary version-4 base.
    const QString P = Path(QStringLiteral("old.qcf"));
    WriteFile(P, Header("QCFF", 3) + Record("\x91", "", "", DeviceNode("x", "", "", 1)));
    TDeviceLibrary Lib(P);
    ASSERT_TRUE(Lib.OldFormat());
    auto Dev = MakeDevice(QStringLiteral("fresh"), 77);
    // Replacing index 0 of a one-record base leaves no old record to copy, so the store goes
    // through and the header becomes QCFF 4.
    Lib.StoreDevice(0, *Dev);
    const QByteArray Data = DeviceNode("fresh", "", "", 77, {}, {{"default", 0}});
    EXPECT_EQ(ReadAll(P), Header("QCFF", 4) + Record("fresh", "", "", Data));
    // OldFormat follows the file just written, not the one first listed.
    EXPECT_FALSE(Lib.OldFormat());
    EXPECT_EQ(AsLib(Lib.LoadDevice(0))->Value, 77);

    // Deleting a record of a base that holds two rewrites it as "QCFF" 4 too.
    Lib.StoreDevice(-1, *MakeDevice(QStringLiteral("second"), 2));
    Lib.DeleteDevice(0);
    const QByteArray File = ReadAll(P);
    EXPECT_EQ(File.left(6), Header("QCFF", 4));
    ASSERT_EQ(Lib.Count(), 1);
    EXPECT_EQ(Lib.Items(0).Name, QStringLiteral("second"));
    EXPECT_EQ(Lib.Items(0).Offset, 106);
}

TEST_F(DeviceLibrary, ReadOnlyLibraryRefusesWrites)
{
    const QByteArray D = DeviceNode("lib", "", "", 3);
    // The QCFB signature marks a library that may only be read: listing and loading work, every
    // change below is refused with kReadOnly, and neither the file nor the folder changes.
    const QByteArray File = Header("QCFB") + Record("lib", "", "", D) + Record("lib2", "", "", D);
    const QString P = Path(QStringLiteral("lib.qcf"));
    WriteFile(P, File);
    TDeviceLibrary Lib(P);
    EXPECT_TRUE(Lib.ReadOnly());
    ASSERT_EQ(Lib.Count(), 2);
    EXPECT_EQ(AsLib(Lib.LoadDevice(0))->Value, 3);

    auto Dev = MakeDevice(QStringLiteral("lib"), 4);
    EXPECT_EQ(Raised([&] { Lib.StoreDevice(-1, *Dev); }), DevLib(kReadOnly));
    EXPECT_EQ(Raised([&] { Lib.StoreDevice(0, *Dev); }), DevLib(kReadOnly));
    EXPECT_EQ(Raised([&] { Lib.DeleteDevice(1); }), DevLib(kReadOnly));
    EXPECT_EQ(ReadAll(P), File);
    EXPECT_EQ(Lib.Count(), 2);
    EXPECT_EQ(Lib.Items(1).Name, QStringLiteral("lib2"));
    EXPECT_EQ(Files(), QStringList{QStringLiteral("lib.qcf")});
}

TEST_F(DeviceLibrary, LongTextsAreCutAndALongNameFindsItsEntry)
{
    const QString Long = QString(35, u'Ж') + QString(35, u'z'); // 70 characters
    const QString P = Path(QStringLiteral("base.qcf"));
    TDeviceLibrary Lib(P);
    auto Dev = MakeDevice(Long, 1, QStringLiteral("0123456789abcdefXYZ"), QStringLiteral("0123456789abcdef"));
    EXPECT_EQ(Lib.IndexOfCaption(Long), -1);
    Lib.StoreDevice(-1, *Dev);

    const QByteArray File = ReadAll(P);
    // In code page 1251 each Ж is one byte, so the 64-byte name field takes 35 of them and 28 z,
    // 63 bytes, then the closing zero; Text2 keeps 15 of 19 characters in its 16 bytes and Text3
    // 11 of 16 in its 12.
    EXPECT_EQ(File.mid(6, 64), QByteArray(35, '\xC6') + QByteArray(28, 'z') + QByteArray(1, '\0'));
    EXPECT_EQ(File.mid(70, 16), QByteArray("0123456789abcde") + QByteArray(1, '\0'));
    EXPECT_EQ(File.mid(86, 12), QByteArray("0123456789a") + QByteArray(1, '\0'));
    ASSERT_EQ(Lib.Count(), 1);
    EXPECT_EQ(Lib.Items(0).Name, Long.left(63));
    EXPECT_EQ(Lib.Items(0).Text2, QStringLiteral("0123456789abcde"));
    EXPECT_EQ(Lib.Items(0).Text3, QStringLiteral("0123456789a"));
    // The tree itself keeps the whole name.
    EXPECT_EQ(Lib.LoadDevice(0)->Name(), Long);

    // Saving the same device again finds its own entry by the stored form.
    EXPECT_EQ(TDeviceLibrary::StoredName(Long), Long.left(63));
    // IndexOfCaption compares stored forms: the 70-character name and its first 63 characters both
    // find entry 0, while 62 characters do not match.
    EXPECT_EQ(Lib.IndexOfCaption(Long), 0);
    EXPECT_EQ(Lib.IndexOfCaption(Long.left(63)), 0);
    EXPECT_EQ(Lib.IndexOfCaption(Long.left(62)), -1);
    Dev->Value = 2;
    // Storing at the found index replaces the record instead of adding a second one.
    Lib.StoreDevice(Lib.IndexOfCaption(Long), *Dev);
    ASSERT_EQ(Lib.Count(), 1);
    EXPECT_EQ(AsLib(Lib.LoadDevice(0))->Value, 2);

    // A character that code page 1251 lacks is stored as "?", and the lookup
    // compares that form too.
    auto Odd = MakeDevice(QString::fromUtf8("печь 中"), 3);
    Lib.StoreDevice(-1, *Odd);
    EXPECT_EQ(Lib.Items(1).Name, QString::fromUtf8("печь ?"));
    EXPECT_EQ(Lib.IndexOfCaption(QString::fromUtf8("печь 中")), 1);
    // The stored form ends at an embedded zero character.
    EXPECT_EQ(TDeviceLibrary::StoredName(QStringLiteral("ab") + QChar(0) + QStringLiteral("cd")), QStringLiteral("ab"));
}

TEST_F(DeviceLibrary, ReplaceAppendAndDelete)
{
    const QString P = Path(QStringLiteral("base.qcf"));
    TDeviceLibrary Lib(P);
    for (int I = 0; I < 3; ++I)
        Lib.StoreDevice(-1, *MakeDevice(QStringLiteral("dev%1").arg(I), I));
    ASSERT_EQ(Lib.Count(), 3);

    // Replacing keeps the place and the count; later offsets move.
    auto Big = MakeDevice(QStringLiteral("big"), 100);
    Big->Note = QString(500, u'n');
    // Index 1 is replaced in place; the 500-character note makes its data longer, so entry 2 moves
    // by the difference.
    Lib.StoreDevice(1, *Big);
    ASSERT_EQ(Lib.Count(), 3);
    EXPECT_EQ(Lib.Items(0).Name, QStringLiteral("dev0"));
    EXPECT_EQ(Lib.Items(1).Name, QStringLiteral("big"));
    EXPECT_EQ(Lib.Items(2).Name, QStringLiteral("dev2"));
    // Each data offset is the one before plus its size plus the next 100-byte entry.
    EXPECT_EQ(Lib.Items(2).Offset, Lib.Items(1).Offset + Lib.Items(1).Size + 100);
    EXPECT_EQ(AsLib(Lib.LoadDevice(1))->Note, QString(500, u'n'));
    EXPECT_EQ(AsLib(Lib.LoadDevice(2))->Value, 2);

    const QByteArray Before = ReadAll(P);
    // Index 3 equals Count, yet a store there is refused with the plain index error like a delete,
    // and the file stays byte for byte.
    EXPECT_EQ(Raised([&] { Lib.StoreDevice(3, *Big); }), QStringLiteral("List index out of bounds (3)"));
    EXPECT_EQ(Raised([&] { Lib.DeleteDevice(3); }), QStringLiteral("List index out of bounds (3)"));
    EXPECT_EQ(ReadAll(P), Before);

    // Deleting closes the gap; the file then equals one built by hand.
    Lib.DeleteDevice(1);
    ASSERT_EQ(Lib.Count(), 2);
    EXPECT_EQ(Lib.Items(1).Name, QStringLiteral("dev2"));
    EXPECT_EQ(AsLib(Lib.LoadDevice(1))->Value, 2);
    const QByteArray D0 = DeviceNode("dev0", "", "", 0, {}, {{"default", 0}});
    const QByteArray D2 = DeviceNode("dev2", "", "", 2, {}, {{"default", 0}});
    EXPECT_EQ(ReadAll(P), Header() + Record("dev0", "", "", D0) + Record("dev2", "", "", D2));

    // Deleting the last record deletes the file.
    Lib.DeleteDevice(0);
    Lib.DeleteDevice(0);
    EXPECT_EQ(Lib.Count(), 0);
    EXPECT_FALSE(QFileInfo::exists(P));
    EXPECT_TRUE(Files().isEmpty());
    // And the next store makes it again.
    Lib.StoreDevice(-1, *MakeDevice(QStringLiteral("again"), 9));
    EXPECT_EQ(Lib.Count(), 1);
    EXPECT_EQ(TDeviceLibrary(P).Items(0).Name, QStringLiteral("again"));
}

TEST_F(DeviceLibrary, SumsAreTakenModulo65536AndTreesAreLimited)
{
    const QString P = Path(QStringLiteral("base.qcf"));
    TDeviceLibrary Lib(P);
    auto Dev = MakeDevice(QStringLiteral("heavy"), 1);
    Dev->Note = QString(1000, u'я'); // 1000 bytes of 0xFF
    Lib.StoreDevice(-1, *Dev);
    const QByteArray File = ReadAll(P);
    const QByteArray Data = File.mid(106);
    // The note alone contributes 1000 × 255 = 255000, so the full sum passes 65535 and both the
    // entry's word and Items(0).Sum must be its low 16 bits.
    uint32_t Full = 0;
    for (char C : Data)
        Full += uint8_t(C);
    ASSERT_GT(Full, 65535u);
    EXPECT_EQ(PeekWord(File.constData() + 98), uint16_t(Full % 65536));
    EXPECT_EQ(Lib.Items(0).Sum, uint16_t(Full % 65536));
    EXPECT_EQ(AsLib(Lib.LoadDevice(0))->Note, QString(1000, u'я'));

    // A tree of more than 65535 bytes cannot be stored; nothing changes.
    Dev->Note = QString(65536, u'x');
    EXPECT_EQ(Raised([&] { Lib.StoreDevice(-1, *Dev); }), QStringLiteral("Range check error"));
    EXPECT_EQ(ReadAll(P), File);
    EXPECT_EQ(Lib.Count(), 1);
}

namespace {

// Whether Bytes are whole UTF-8 characters: each lead byte followed by as
// many continuation bytes as it announces, and no continuation byte alone.
bool IsUtf8(const QByteArray &Bytes)
{
    for (qsizetype At = 0; At < Bytes.size();) {
        const uchar Lead = uchar(Bytes[At]);
        // More is the count of continuation bytes the lead byte announces: 0 for ASCII, 1 for
        // 110xxxxx, 2 for 1110xxxx, 3 for 11110xxx; a stray continuation byte 10xxxxxx or a byte
        // from 0xF8 up gives -1 and fails.
        const int More = Lead < 0x80 ? 0 : (Lead & 0xE0) == 0xC0 ? 1 : (Lead & 0xF0) == 0xE0 ? 2
                                         : (Lead & 0xF8) == 0xF0 ? 3 : -1;
        // At + More is where the last announced byte must stand. For the two bytes D0 96, At +
        // More is 1 < 2 and the check passes; a name ending after D0 alone fails here.
        if (More < 0 || At + More >= Bytes.size())
            return false;
        // Each announced byte must have the form 10xxxxxx.
        for (int I = 1; I <= More; ++I)
            if ((uchar(Bytes[At + I]) & 0xC0) != 0x80)
                return false;
        At += 1 + More;
    }
    return true;
}

} // namespace

TEST_F(DeviceLibrary, EachSaveWritesATemporaryFileOfItsOwnPrivateFromItsFirstMoment)
{
    // The folder is the team's: another user may enter it.
    ASSERT_EQ(::chmod(QFile::encodeName(Dir.path()).constData(), 0777), 0);
    ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("Data.2020")));
    ASSERT_EQ(::chmod(QFile::encodeName(Path(QStringLiteral("Data.2020"))).constData(), 0777), 0);
    // The temporary name adds 7 bytes to its stem, a dot and six characters, so for these 255-byte
    // names the stem is cut to 248 bytes at most and back to the last whole character.
    const QByteArray Long255 = QByteArray(251, 'n') + ".qcf";
    // 127 two-byte letters and "q": the cut falls between two letters.
    const QByteArray Cyrillic255 = QString(127, QChar(0x0416)).toUtf8() + "q";
    // "q" first: the cut at 248 bytes falls inside a letter, which goes.
    const QByteArray CutCyrillic255 = "q" + QString(127, QChar(0x0416)).toUtf8();
    // 85 three-byte letters: the cut falls inside the 83rd.
    const QByteArray Euro255 = QString(85, QChar(0x20AC)).toUtf8();
    ASSERT_EQ(Long255.size(), 255);
    ASSERT_EQ(Cyrillic255.size(), 255);
    ASSERT_EQ(CutCyrillic255.size(), 255);
    ASSERT_EQ(Euro255.size(), 255);
    struct TCase {
        QByteArray Base;
        // What the temporary file's name starts with, before ".XXXXXX".
        QByteArray Stem;
    };
    // The stems traced: 251 n and .qcf cut to 248 bytes; 127 Ж and q cut to 124 whole letters, 248
    // bytes; q and 127 Ж cut to q and 123 letters, 247 bytes, since byte 248 is the first half of
    // a letter; 85 € cut to 82 letters, 246 bytes. Short names keep the whole path as stem.
    const TCase Cases[] = {
        {"Data.2020/base.qcf", "Data.2020/base.qcf"},
        {"Data.2020/base", "Data.2020/base"},
        {"Data.2020/x.bak", "Data.2020/x.bak"},
        {Long255, Long255.left(248)},
        {Cyrillic255, Cyrillic255.left(248)},
        {CutCyrillic255, CutCyrillic255.left(247)},
        {Euro255, Euro255.left(246)},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Base.toStdString());
        // For the first three cases the base lies in Data.2020, for the long names directly in the
        // test folder.
        const QString P = Path(QFile::decodeName(C.Base));
        // A user's own files at the names of older temporary files stay.
        const QString Bak = QFileInfo(P).path() + QStringLiteral("/base.bak");
        WriteFile(Bak, "user's own file");
        // A crashed save's leftover is named as a temporary file is: it is
        // left for the user, as is anything that merely looks like one.
        const QString Leftover = Path(QFile::decodeName(C.Stem)) + QStringLiteral(".Crash1");
        WriteFile(Leftover, "left by a crash");
        const auto Listed = [&P] {
            QStringList L = QDir(QFileInfo(P).path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
            L.sort();
            return L;
        };
        // The expected listing is what the folder holds now plus the base file itself, which the
        // first store creates.
        QStringList Expected = Listed();
        Expected << QFileInfo(P).fileName();
        Expected.sort();

        // The watch notes each file made while it lives; the three stores must make exactly three
        // temporary files.
        const freshwatch::TWatch Watch(true);
        TDeviceLibrary Lib(P);
        Lib.StoreDevice(-1, *MakeDevice(QStringLiteral("d"), 1));
        Lib.StoreDevice(-1, *MakeDevice(QStringLiteral("e"), 2));
        Lib.StoreDevice(0, *MakeDevice(QStringLiteral("d"), 3));
        EXPECT_EQ(TDeviceLibrary(P).Count(), 2);
        const std::vector<freshwatch::TMade> Made = freshwatch::Made();
        ASSERT_EQ(Made.size(), size_t(3));
        for (const freshwatch::TMade &M : Made) {
            const QByteArray Name = M.Path.mid(M.Path.lastIndexOf('/') + 1);
            EXPECT_LE(Name.size(), 255);
            EXPECT_TRUE(IsUtf8(Name)) << "no letter cut in two: " << Name.right(16).toHex(' ').toStdString();
            // Dropping the 7 suffix bytes must leave exactly the stem's full path, so the
            // temporary file lies beside the base.
            EXPECT_EQ(M.Path.left(M.Path.size() - 7), QFile::encodeName(Path(QFile::decodeName(C.Stem))));
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\.[A-Za-z0-9]{6}$"))
                            .match(QString::fromLatin1(M.Path.right(7)))
                            .hasMatch())
                << M.Path.toStdString();
            EXPECT_EQ(M.Mode, mode_t(0600)) << "private from its first moment";
            EXPECT_EQ(M.Uid, ::geteuid());
            // Where the watch tried to open the file as another user, that open must have failed.
            if (M.OtherTried) {
                EXPECT_FALSE(M.OtherOpened) << "another user cannot open it";
            }
        }
        EXPECT_NE(Made[0].Path, Made[1].Path) << "a name of each save's own";
        EXPECT_EQ(ReadAll(Bak), QByteArray("user's own file"));
        EXPECT_EQ(ReadAll(Leftover), QByteArray("left by a crash"));
        EXPECT_EQ(Listed(), Expected) << "nothing left beside the base";
        // The base, the user's file and the leftover are removed so the next case starts from the
        // same folder.
        ASSERT_TRUE(QFile::remove(P));
        ASSERT_TRUE(QFile::remove(Bak));
        ASSERT_TRUE(QFile::remove(Leftover));
    }
}

TEST_F(DeviceLibrary, FailedRewriteLeavesTheOriginalByteIdentical)
{
    const QString P = Path(QStringLiteral("base.qcf"));
    {
        TDeviceLibrary Lib(P);
        for (int I = 0; I < 3; ++I) {
            auto D = MakeDevice(QStringLiteral("dev%1").arg(I), I);
            // Three 2000-character notes make the base larger than 6000 bytes, so half of it, the
            // file size limit set below, falls inside the copied records.
            D->Note = QString(2000, QChar(u'a' + I));
            Lib.StoreDevice(-1, *D);
        }
    }
    const QByteArray Original = ReadAll(P);
    ASSERT_GT(Original.size(), 6000);
    auto Dev = MakeDevice(QStringLiteral("new"), 42);

    // 1. The temporary file cannot be made: the folder may not be written
    // to, though the base file may (root is not stopped by the folder's
    // bits: another user tries).
    {
        if (asuser::IsRoot()) {
            // As root the base goes to user 4201, who then may write the file but, once the folder
            // is 0555, not make anything beside it.
            ASSERT_EQ(::chown(QFile::encodeName(P).constData(), 4201, 4201), 0);
        }
        ASSERT_EQ(::chmod(QFile::encodeName(Dir.path()).constData(), 0555), 0);
        const QString Answer = asuser::InChild(
            [&] {
                TDeviceLibrary Lib(P);
                QStringList A;
                A << Raised([&] { Lib.StoreDevice(-1, *Dev); });
                A << Raised([&] { Lib.StoreDevice(0, *Dev); });
                A << Raised([&] { Lib.DeleteDevice(2); });
                A << QString::number(Lib.Count()) << Lib.Items(0).Name;
                return A.join(u'|');
            },
            4201, 4201);
        // The folder is made writable again before the checks, so the later parts can write beside
        // the base.
        ASSERT_EQ(::chmod(QFile::encodeName(Dir.path()).constData(), 0700), 0);
        // Append, replace and delete all fail the same way, and the child's library still lists 3
        // records with dev0 first.
        EXPECT_EQ(Answer, QStringList({DevLib(kWriteFileError), DevLib(kWriteFileError), DevLib(kWriteFileError),
                                       QStringLiteral("3"), QStringLiteral("dev0")})
                              .join(u'|'));
        EXPECT_EQ(ReadAll(P), Original);
        EXPECT_EQ(Files(), QStringList{QStringLiteral("base.qcf")});
    }

    // 2. The disk fills half-way through the new file: the file size limit
    // stops writes even for root.
    {
        TDeviceLibrary Lib(P);
        struct rlimit Old {};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &Old), 0);
        // SIGXFSZ is ignored so that passing the size limit makes the write fail instead of ending
        // the process; the limit and the handler are put back before any check.
        auto *OldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit Small = Old;
        Small.rlim_cur = rlim_t(Original.size() / 2);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &Small), 0);
        const QString M = Raised([&] { Lib.StoreDevice(-1, *Dev); });
        setrlimit(RLIMIT_FSIZE, &Old);
        std::signal(SIGXFSZ, OldHandler);
        // A write failure carries no path.
        EXPECT_EQ(M, DevLib(kWriteError));
        EXPECT_EQ(ReadAll(P), Original);
        EXPECT_EQ(Lib.Count(), 3);
        EXPECT_EQ(Files(), QStringList{QStringLiteral("base.qcf")}) << "the half-written file is removed";
    }

    // 3. Another program cut the file after its directory was read: the old
    // record reads short, the file is left as that program left it, and the
    // directory read again from it fails too, so no directory remains.
    {
        TDeviceLibrary Lib(P);
        const QByteArray Cut = Original.left(3);
        WriteFile(P, Cut);
        EXPECT_EQ(Raised([&] { Lib.StoreDevice(-1, *Dev); }), DevLib(kReadError + u' ' + P));
        EXPECT_EQ(ReadAll(P), Cut);
        EXPECT_EQ(Files(), QStringList{QStringLiteral("base.qcf")});
        // The directory read again from the cut file fails too, so the library holds no records;
        // Items now raises kNoRecord instead of the index error.
        EXPECT_EQ(Lib.Count(), 0);
        EXPECT_EQ(Raised([&] { Lib.Items(0); }), DevLib(kNoRecord));
        // An append reads the file afresh: it is still cut.
        EXPECT_EQ(Raised([&] { Lib.StoreDevice(-1, *Dev); }), DevLib(kReadError + u' ' + P));
        EXPECT_EQ(Lib.IndexOfCaption(QStringLiteral("dev0")), -1);
        EXPECT_EQ(ReadAll(P), Cut);
    }
}

TEST_F(DeviceLibrary, UnwritableBaseIsReadOnlyAndNeverRewritten)
{
    const QString P = Path(QStringLiteral("base.qcf"));
    QProcess Holder;
    if (geteuid() == 0) {
        // Permission bits do not stop root; a running program's file cannot
        // be opened for writing by anyone.
        const QString Sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
        if (Sleep.isEmpty())
            GTEST_SKIP() << "no sleep program to hold the file";
        ASSERT_TRUE(QFile::copy(Sleep, P));
        ASSERT_TRUE(QFile::setPermissions(P, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // The copy of sleep runs from the base's own path, so on Linux opening that path for
        // writing fails while the program runs.
        Holder.start(P, {QStringLiteral("60")});
        ASSERT_TRUE(Holder.waitForStarted());
        QFile Probe(P);
        // Where the probe still opens the file for writing the case cannot be set up: the holder
        // is stopped and the test skipped.
        if (Probe.open(QIODevice::ReadWrite)) {
            Holder.kill();
            Holder.waitForFinished();
            GTEST_SKIP() << "this system lets a running program's file be written";
        }
    } else {
        WriteFile(P, Header() + Record("a", "", "", DeviceNode("a", "", "", 1)));
        ASSERT_TRUE(QFile::setPermissions(P, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    }
    const QByteArray Original = ReadAll(P);

    // A base this process cannot open for writing lists read-only and empty, even in the second
    // branch where it holds one valid record, and a load raises kOpenError rather than the index
    // error.
    TDeviceLibrary Lib(P);
    EXPECT_EQ(Lib.Count(), 0);
    EXPECT_TRUE(Lib.ReadOnly());
    EXPECT_EQ(Raised([&] { Lib.LoadDevice(0); }), DevLib(kOpenError));
    auto Dev = MakeDevice(QStringLiteral("d"), 1);
    EXPECT_EQ(Raised([&] { Lib.StoreDevice(-1, *Dev); }), DevLib(kReadOnly));
    EXPECT_EQ(ReadAll(P), Original);
    EXPECT_EQ(Lib.Count(), 0);
    EXPECT_EQ(Files(), QStringList{QStringLiteral("base.qcf")});

    // The holder is stopped only while it still runs; the owner bits are then made writable again.
    if (Holder.state() != QProcess::NotRunning) {
        Holder.kill();
        Holder.waitForFinished();
    }
    QFile::setPermissions(P, QFile::ReadOwner | QFile::WriteOwner);
}

TEST_F(DeviceLibrary, LoadingReadsOnlyItsOwnRecord)
{
    const QString P = Path(QStringLiteral("big.qcf"));
    QByteArray File = Header();
    const int N = 300;
    for (int I = 0; I < N; ++I) {
        const QByteArray Name = "dev" + QByteArray::number(I);
        File += Record(Name, "", "", DeviceNode(Name, "", "", I, QByteArray(1000, 'q')));
    }
    WriteFile(P, File);
    if (BytesRead() < 0)
        GTEST_SKIP() << "/proc/self/io is not available";

    TDeviceLibrary Warm(P); // code page tables and the like are loaded once
    Warm.LoadDevice(0);

    // R0 to R1 spans only the listing, R1 to R2 only the load of the last record, the one farthest
    // into the file.
    const qint64 R0 = BytesRead();
    TDeviceLibrary Lib(P);
    const qint64 R1 = BytesRead();
    ASSERT_EQ(Lib.Count(), N);
    std::unique_ptr<TDevice> Last = Lib.LoadDevice(N - 1);
    const qint64 R2 = BytesRead();
    EXPECT_EQ(AsLib(Last)->Value, N - 1);

    const qint64 Size = Lib.Items(N - 1).Size;
    // Records this small are read through in blocks, each byte once.
    EXPECT_LE(R1 - R0, File.size() + 4096) << "the directory reads the file at most once";
    // The load must read at least its own data and less than one 4096-byte block beyond it.
    EXPECT_GE(R2 - R1, Size);
    EXPECT_LT(R2 - R1, Size + 4096) << "a load reads its own record only";
    // The limits above are far below the size of the file.
    EXPECT_GT(File.size(), 50 * (Size + 4096));
    std::printf("directory read %lld bytes, load %lld bytes (record %lld, file %lld)\n", R1 - R0, R2 - R1, Size,
                qint64(File.size()));
}

namespace {

// Two groups this process may give its files other than its own: any two
// for root, else its other groups. Fewer when it has none.
std::vector<gid_t> OtherGroups()
{
    // Root may give a file any group, so two numbers serve; they need not name existing groups.
    if (::geteuid() == 0)
        return {gid_t(12345), gid_t(23456)};
    // getgroups(0, nullptr) gives the count; a -1 from either call is clamped to 0, so a failure
    // yields no groups. The effective group is then removed, leaving only groups other than the
    // process's own.
    std::vector<gid_t> G(size_t(std::max(::getgroups(0, nullptr), 0)));
    G.resize(size_t(std::max(::getgroups(int(G.size()), G.data()), 0)));
    G.erase(std::remove(G.begin(), G.end(), ::getegid()), G.end());
    return G;
}

} // namespace

TEST_F(DeviceLibrary, ARewriteKeepsTheFilesPermissionsAndGroup)
{
    // The umask is 022 for this test, so a base made new gets 0644, as checked below.
    const TUmask Mask(022);
    const QString P = Path(QStringLiteral("base.qcf"));
    const QByteArray Name = QFile::encodeName(P);
    // Every kind of change, one after another.
    const auto Changes = [&](TDeviceLibrary &Lib) -> std::vector<std::pair<const char *, std::function<void()>>> {
        return {{"append", [&] { Lib.StoreDevice(-1, *MakeDevice(QStringLiteral("two"), 2)); }},
                {"replace", [&] { Lib.StoreDevice(0, *MakeDevice(QStringLiteral("one"), 3)); }},
                {"delete", [&] { Lib.DeleteDevice(1); }}};
    };
    for (const mode_t Mode : {mode_t(0640), mode_t(0600), mode_t(0664)}) {
        SCOPED_TRACE(Mode);
        TDeviceLibrary Lib(P);
        Lib.StoreDevice(-1, *MakeDevice(QStringLiteral("one"), 1));
        ASSERT_EQ(::chmod(Name.constData(), Mode), 0);
        for (const auto &[What, Change] : Changes(Lib)) {
            SCOPED_TRACE(What);
            // A new inode shows the base was replaced by another file, yet its mode must equal the
            // one set.
            const ino_t Before = StatOf(P).st_ino;
            Change();
            const struct stat After = StatOf(P);
            EXPECT_NE(After.st_ino, Before) << "rewritten by a rename";
            EXPECT_EQ(After.st_mode & 07777, Mode);
        }
        ASSERT_TRUE(QFile::remove(P));
    }
    // Only the permission bits are kept: a base file without an ACL is
    // never setuid, setgid or sticky either.
    {
        TDeviceLibrary Lib(P);
        Lib.StoreDevice(-1, *MakeDevice(QStringLiteral("one"), 1));
        // With no ACL on the file, setuid, setgid and sticky bits are dropped and the low nine
        // bits carried over: 07777 becomes 0777, 02664 becomes 0664.
        for (const mode_t Mode : {mode_t(04755), mode_t(02664), mode_t(01644), mode_t(07777)}) {
            SCOPED_TRACE(Mode);
            ASSERT_EQ(::chmod(Name.constData(), Mode), 0);
            ASSERT_EQ(aclbytes::XattrOf(Name, aclbytes::kAccess), QByteArray("<none>"));
            Lib.StoreDevice(-1, *MakeDevice(QStringLiteral("x"), 1));
            EXPECT_EQ(StatOf(P).st_mode & 07777, Mode & 0777);
        }
        ASSERT_TRUE(QFile::remove(P));
    }
    // A new base file has the mode every new file gets.
    {
        TDeviceLibrary Lib(P);
        Lib.StoreDevice(-1, *MakeDevice(QStringLiteral("one"), 1));
        // 0666 less the umask 022.
        EXPECT_EQ(StatOf(P).st_mode & 07777, mode_t(0644));
        ASSERT_TRUE(QFile::remove(P));
    }

    // The file's group, in a plain folder and in a folder whose files take
    // its group (setgid), also where the file's group is not the folder's.
    const std::vector<gid_t> Groups = OtherGroups();
    // Without a group besides its own the group part cannot be tested and the test is skipped.
    if (Groups.empty())
        GTEST_SKIP() << "this user has no group but its own to give a file";
    const gid_t Team = Groups[0];
    // With only one other group, the effective group serves as the second.
    const gid_t Other = Groups.size() > 1 ? Groups[1] : ::getegid();
    ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("shared")));
    const QByteArray Shared = QFile::encodeName(Path(QStringLiteral("shared")));
    // The shared folder gets the team group and the setgid bit, so any file made in it, a
    // temporary file too, starts with the team group.
    ASSERT_EQ(::chown(Shared.constData(), uid_t(-1), Team), 0);
    ASSERT_EQ(::chmod(Shared.constData(), 02775), 0);
    struct TCase {
        const char *What;
        QString File;
        gid_t Group;
    };
    // The third case is a file in the setgid folder whose group differs from the folder's: a
    // rewrite must give it back that group, not the one the folder hands to new files.
    const TCase Cases[] = {
        {"plain folder, a team's file", P, Team},
        {"setgid folder, the folder's group", Path(QStringLiteral("shared/base.qcf")), Team},
        {"setgid folder, another group", Path(QStringLiteral("shared/other.qcf")), Other},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.What);
        TDeviceLibrary Lib(C.File);
        Lib.StoreDevice(-1, *MakeDevice(QStringLiteral("one"), 1));
        ASSERT_EQ(::chown(QFile::encodeName(C.File).constData(), uid_t(-1), C.Group), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(C.File).constData(), 0664), 0);
        for (const auto &[What, Change] : Changes(Lib)) {
            SCOPED_TRACE(What);
            Change();
            const struct stat After = StatOf(C.File);
            EXPECT_EQ(After.st_gid, C.Group);
            EXPECT_EQ(After.st_mode & 07777, mode_t(0664));
        }
        // Append, replace and delete leave one record.
        EXPECT_EQ(Lib.Count(), 1);
    }
}

TEST_F(DeviceLibrary, ABaseFileReachedThroughALinkIsRewrittenWhereTheLinkPoints)
{
    ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("data")));
    const QString Real = Path(QStringLiteral("data/real.qcf"));
    TDeviceLibrary(Real).StoreDevice(-1, *MakeDevice(QStringLiteral("one"), 1));
    struct TCase {
        const char *What;
        const char *Link;
        QByteArray To;
    };
    // Relative and absolute links and a link to a link all lead to data/real.qcf.
    const TCase Cases[] = {
        {"relative", "link.qcf", "data/real.qcf"},
        {"absolute", "abs.qcf", QFile::encodeName(Real)},
        {"a link to a link", "chain", "link.qcf"},
    };
    for (const TCase &C : Cases)
        ASSERT_EQ(::symlink(C.To.constData(), QFile::encodeName(Path(QString::fromUtf8(C.Link))).constData()), 0);
    // The temporary file is the target's, beside it.
    const freshwatch::TWatch Watch;

    int32_t Value = 10;
    // Value rises by one for each store, so the appended record holds Value − 1 and record 0,
    // replaced next, holds Value.
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.What);
        const QString L = Path(QString::fromUtf8(C.Link));
        TDeviceLibrary Lib(L);
        // The count before is taken through the link; the appended record must stand at that index
        // in the target.
        const int32_t Before = Lib.Count();
        Lib.StoreDevice(-1, *MakeDevice(QStringLiteral("via %1").arg(QString::fromUtf8(C.Link)), ++Value));
        Lib.StoreDevice(0, *MakeDevice(QStringLiteral("one"), ++Value));
        EXPECT_TRUE(S_ISLNK(StatOf(L).st_mode)) << "the link stays";
        char To[4096] = {};
        ASSERT_GT(::readlink(QFile::encodeName(L).constData(), To, sizeof To - 1), 0);
        // The link's own text is unchanged.
        EXPECT_EQ(QByteArray(To), C.To);
        TDeviceLibrary Target(Real);
        ASSERT_EQ(Target.Count(), Before + 1);
        EXPECT_EQ(AsLib(Target.LoadDevice(Before))->Value, Value - 1);
        EXPECT_EQ(AsLib(Target.LoadDevice(0))->Value, Value);
        // The library's own saves do not count as a change made by another program.
        EXPECT_FALSE(Lib.FileChanged());
        EXPECT_EQ(QDir(Path(QStringLiteral("data"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("real.qcf")});
        // Two stores make two temporary files, each named after the target's path and a dot, not
        // after the link.
        ASSERT_EQ(freshwatch::Made().size(), size_t(2));
        for (const freshwatch::TMade &M : freshwatch::Made())
            EXPECT_TRUE(M.Path.startsWith(QFile::encodeName(Real) + '.')) << M.Path.toStdString();
        // The list is cleared so each case counts its own files.
        freshwatch::Made().clear();
    }

    // Deleting the last record deletes the file the link names; the link
    // stays, and the next store makes that file again.
    const QString L = Path(QStringLiteral("link.qcf"));
    TDeviceLibrary Lib(L);
    while (Lib.Count() > 0)
        Lib.DeleteDevice(0);
    EXPECT_FALSE(QFileInfo::exists(Real));
    EXPECT_TRUE(S_ISLNK(StatOf(L).st_mode));
    Lib.StoreDevice(-1, *MakeDevice(QStringLiteral("again"), 1));
    EXPECT_TRUE(S_ISLNK(StatOf(L).st_mode));
    EXPECT_EQ(TDeviceLibrary(Real).Count(), 1);
}

TEST_F(DeviceLibrary, ALinkToAMissingFileMakesThatFileAtOnce)
{
    ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("data")));
    const QString L = Path(QStringLiteral("base.qcf"));
    ASSERT_EQ(::symlink("data/new.qcf", QFile::encodeName(L).constData()), 0);
    TDeviceLibrary Lib(L);
    EXPECT_EQ(Lib.Count(), 0);
    EXPECT_FALSE(Lib.ReadOnly());
    // The store is timed: a store that waited for a lock would take longer than 1000 ms.
    QElapsedTimer T;
    T.start();
    EXPECT_EQ(Raised([&] { Lib.StoreDevice(-1, *MakeDevice(QStringLiteral("first"), 7)); }),
              QStringLiteral("<no exception>"));
    EXPECT_LT(T.elapsed(), 1000) << "no wait for a lock nobody holds";
    EXPECT_TRUE(S_ISLNK(StatOf(L).st_mode));
    TDeviceLibrary Target(Path(QStringLiteral("data/new.qcf")));
    ASSERT_EQ(Target.Count(), 1);
    EXPECT_EQ(AsLib(Target.LoadDevice(0))->Value, 7);
    // Only the link and the data folder stand in the test folder; the file itself was made in
    // data.
    EXPECT_EQ(Files(), (QStringList{QStringLiteral("base.qcf"), QStringLiteral("data")}));
}

namespace {

// A base of Count records of about 1 KB each, built byte by byte.
QByteArray BaseOf(int Count, const char *Prefix = "dev")
{
    // Each record has a 900-byte note of one letter, a to z in turn, so neighbouring records
    // differ; names are Prefix and the index, values the index.
    QByteArray File = Header();
    for (int I = 0; I < Count; ++I) {
        const QByteArray Name = Prefix + QByteArray::number(I);
        File += Record(Name, "", "", DeviceNode(Name, "", "", I, QByteArray(900, char('a' + I % 26))));
    }
    return File;
}

// The names of every listed entry, in order.
QStringList NamesIn(const TDeviceLibrary &Lib)
{
    QStringList L;
    for (int32_t I = 0; I < Lib.Count(); ++I)
        L.append(Lib.Items(I).Name);
    return L;
}

// Reads fail with EIO from byte Limit of any file on: a disk that fails
// there. Reads before it are cut at it.
TDeviceLibrary::TReadCall FailingFrom(int64_t Limit)
{
    // Any read from Limit on fails with EIO; a read that starts before Limit and reaches past it
    // is cut to end there, so the next read starts at Limit and fails. With Limit 70000, 65536
    // bytes asked at 65536 give 4464 bytes, then the read at 70000 fails.
    return [Limit](int Fd, void *Dest, size_t N, off_t Pos) -> ssize_t {
        if (Pos >= Limit) {
            errno = EIO;
            return -1;
        }
        return ::pread(Fd, Dest, std::min<size_t>(N, size_t(Limit - Pos)), Pos);
    };
}

} // namespace

TEST_F(DeviceLibrary, WhateverStandsAtTheOldTemporaryNameIsLeftAsItIs)
{
    // base.bak was the temporary name of base.qcf once; it is anybody's
    // name now, and a save neither writes through it nor removes it.
    const TUmask Mask(022);
    const QString P = Path(QStringLiteral("base.qcf"));
    const QString T = Path(QStringLiteral("base.bak"));
    const QByteArray Tn = QFile::encodeName(T);
    ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("out")));
    const QString Victim = Path(QStringLiteral("out/victim.qcf"));
    const QString Other = Path(QStringLiteral("other.qcf"));
    const QByteArray VictimBytes = BaseOf(2, "victim");
    const QByteArray Original = BaseOf(2);
    struct TCase {
        const char *What;
        std::function<void()> Plant;
        // RootOnly cases need root to give the planted file to another user; NoLocks makes every
        // lock call fail with ENOLCK.
        bool RootOnly = false;
        bool NoLocks = false;
    };
    // Held is a descriptor of the planted file in the last case, checked and closed after the
    // save.
    int Held = -1;
    const TCase Cases[] = {
        {"a link to another file, outside the folder",
         [&] {
             WriteFile(Victim, VictimBytes);
             ASSERT_EQ(::chmod(QFile::encodeName(Victim).constData(), 0600), 0);
             ASSERT_EQ(::symlink("out/victim.qcf", Tn.constData()), 0);
         }},
        {"a link to nothing", [&] { ASSERT_EQ(::symlink("out/none.qcf", Tn.constData()), 0); }},
        {"a hard link to another base",
         [&] {
             WriteFile(Other, VictimBytes);
             ASSERT_EQ(::link(QFile::encodeName(Other).constData(), Tn.constData()), 0);
         }},
        {"a hard link to the base itself",
         [&] { ASSERT_EQ(::link(QFile::encodeName(P).constData(), Tn.constData()), 0); }},
        {"a hard link to the base itself, no locks",
         [&] { ASSERT_EQ(::link(QFile::encodeName(P).constData(), Tn.constData()), 0); }, false, true},
        {"the user's own file", [&] { WriteFile(T, "a file of the user's"); }},
        {"another user's file, left open by that user",
         [&] {
             WriteFile(T, "their crash");
             ASSERT_EQ(::chown(Tn.constData(), 4242, 4242), 0);
             ASSERT_EQ(::chmod(Tn.constData(), 0666), 0);
             // This descriptor was opened on the other user's file before the save; afterwards it
             // must still read their bytes.
             Held = ::open(Tn.constData(), O_RDONLY | O_CLOEXEC);
             ASSERT_GE(Held, 0);
         },
         true},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.What);
        if (C.RootOnly && !asuser::IsRoot())
            continue;
        WriteFile(P, Original);
        ASSERT_EQ(::chmod(QFile::encodeName(P).constData(), 0600), 0);
        C.Plant();
        struct stat Planted {};
        ASSERT_EQ(::lstat(Tn.constData(), &Planted), 0);
        // Only a regular file is read for its bytes, since reading a link would follow it.
        const QByteArray PlantedBytes = S_ISREG(Planted.st_mode) ? ReadAll(T) : QByteArray();
        const QStringList Before = Files();
        if (C.NoLocks)
            TDeviceLibrary::SetLockCall([](int) {
                errno = ENOLCK;
                return -1;
            });
        // With a 2000 ms lock wait, a save that waited for a lock on the planted file would take
        // more than the 1000 ms allowed below.
        TDeviceLibrary::SetLockWaitMs(2000);
        TDeviceLibrary Lib(P);
        QElapsedTimer Time;
        Time.start();
        EXPECT_EQ(Raised([&] { Lib.StoreDevice(-1, *MakeDevice(QStringLiteral("new"), 9)); }),
                  QStringLiteral("<no exception>"));
        EXPECT_LT(Time.elapsed(), 1000) << "no wait for a lock";
        TDeviceLibrary::SetLockCall(nullptr);

        // The base holds its records and the new one, as a regular file of
        // this user's with its mode and one link.
        const struct stat St = StatOf(P);
        EXPECT_TRUE(S_ISREG(St.st_mode));
        EXPECT_EQ(St.st_mode & 07777, mode_t(0600));
        EXPECT_EQ(St.st_uid, ::geteuid());
        // One link: the new base is an inode of its own, not one shared with base.bak through a
        // hard link.
        EXPECT_EQ(St.st_nlink, nlink_t(1));
        EXPECT_EQ(NamesIn(TDeviceLibrary(P)), (QStringList{"dev0", "dev1", "new"}));
        EXPECT_TRUE(ReadAll(P).startsWith(Original));
        // What stood at base.bak stands there still, as it was.
        struct stat Now {};
        ASSERT_EQ(::lstat(Tn.constData(), &Now), 0);
        // Same inode, mode and owner: the save neither replaced nor changed what stands at
        // base.bak.
        EXPECT_EQ(Now.st_ino, Planted.st_ino);
        EXPECT_EQ(Now.st_mode, Planted.st_mode);
        EXPECT_EQ(Now.st_uid, Planted.st_uid);
        if (S_ISREG(Planted.st_mode)) {
            EXPECT_EQ(ReadAll(T), PlantedBytes);
        }
        EXPECT_EQ(Files(), Before) << "nothing left beside the base, nothing taken away";
        EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("out/none.qcf")))) << "no file made through a link";
        // Files a link or hard link reached are checked and removed, so the next case plants
        // afresh.
        if (QFileInfo::exists(Victim)) {
            EXPECT_EQ(ReadAll(Victim), VictimBytes);
            EXPECT_EQ(StatOf(Victim).st_mode & 07777, mode_t(0600));
            QFile::remove(Victim);
        }
        if (QFileInfo::exists(Other)) {
            EXPECT_EQ(ReadAll(Other), VictimBytes);
            QFile::remove(Other);
        }
        if (Held >= 0) {
            char Buf[64] = {};
            EXPECT_EQ(::pread(Held, Buf, sizeof Buf, 0), ssize_t(11));
            EXPECT_EQ(QByteArray(Buf), QByteArray("their crash")) << "the other user's descriptor reads their file";
            ::close(Held);
            Held = -1;
        }
        // Base and base.bak go before the next case; unlink removes a link itself, not its target.
        QFile::remove(P);
        ::unlink(Tn.constData());
    }
}

TEST_F(DeviceLibrary, AnotherUsersFileAtTheOldTemporaryNameInAStickyFolderNeitherStopsNorIsTouched)
{
    // In a folder with the sticky bit only a file's owner may remove it: a
    // save that needed the name would fail there for ever.
    if (!asuser::IsRoot())
        GTEST_SKIP() << "only root can set up another user's file";
    ASSERT_EQ(::chmod(QFile::encodeName(Dir.path()).constData(), 0755), 0);
    const QString Team = Path(QStringLiteral("team"));
    ASSERT_TRUE(QDir().mkdir(Team));
    // 01777: anyone may make files in the team folder, but only a file's owner may remove or
    // rename it there.
    ASSERT_EQ(::chmod(QFile::encodeName(Team).constData(), 01777), 0);
    const QString P = Team + QStringLiteral("/base.qcf");
    const QString T = Team + QStringLiteral("/base.bak");
    const QByteArray Original = BaseOf(2);
    WriteFile(P, Original);
    WriteFile(T, "their crash");
    // The base is 4201's and the file at base.bak 4202's; the save runs as 4201 in a child.
    ASSERT_EQ(::chown(QFile::encodeName(P).constData(), 4201, 4201), 0);
    ASSERT_EQ(::chown(QFile::encodeName(T).constData(), 4202, 4202), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(T).constData(), 0666), 0);
    const QString Answer = asuser::InChild(
        [&] {
            TDeviceLibrary Lib(P);
            const QString M = Raised([&] { Lib.StoreDevice(-1, *MakeDevice(QStringLiteral("new"), 9)); });
            return M + u'|' + QString::number(Lib.Count());
        },
        4201, 4201);
    // The save works and lists three records; base.bak keeps its owner, mode and bytes, and
    // nothing else appears in the folder.
    EXPECT_EQ(Answer, QStringLiteral("<no exception>|3"));
    EXPECT_EQ(NamesIn(TDeviceLibrary(P)), (QStringList{"dev0", "dev1", "new"}));
    EXPECT_EQ(StatOf(P).st_uid, uid_t(4201));
    EXPECT_EQ(ReadAll(T), QByteArray("their crash"));
    EXPECT_EQ(StatOf(T).st_uid, uid_t(4202));
    EXPECT_EQ(StatOf(T).st_mode & 07777, mode_t(0666));
    EXPECT_EQ(QDir(Team).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("base.bak"), QStringLiteral("base.qcf")}));
}

TEST_F(DeviceLibrary, AReadThatFailsIsAnErrorNeverTheEndOfTheFile)
{
    // 100 records, 101 KB; the disk fails from byte 70,000 on.
    const QString P = Path(QStringLiteral("base.qcf"));
    const QByteArray Original = BaseOf(100);
    // Records of about 1 KB put record 90's data past byte 70000 and record 10's before it.
    ASSERT_GT(Original.size(), 100000);
    WriteFile(P, Original);
    const QString Listing = DevLib(kReadError + u' ' + P);

    // A listing shows the error, never a shorter list.
    TDeviceLibrary::SetReadCall(FailingFrom(70000));
    // The failing read raises; a list of only the records before the failure would be a wrong
    // answer.
    EXPECT_EQ(Raised([&] { TDeviceLibrary Lib(P); }), Listing);
    TDeviceLibrary::SetReadCall(nullptr);
    TDeviceLibrary Lib(P);
    ASSERT_EQ(Lib.Count(), 100);
    TDeviceLibrary::SetReadCall(FailingFrom(70000));
    EXPECT_EQ(Raised([&] { Lib.Refresh(); }), Listing);
    // A failed Refresh leaves no records at all, not the old ones.
    EXPECT_EQ(Lib.Count(), 0);
    TDeviceLibrary::SetReadCall(nullptr);
    Lib.Refresh();

    // A change fails and leaves the file as it was.
    struct TCase {
        const char *What;
        std::function<void()> Change;
    };
    const TCase Changes[] = {
        {"append", [&] { Lib.StoreDevice(-1, *MakeDevice(QStringLiteral("new"), 1)); }},
        {"replace", [&] { Lib.StoreDevice(3, *MakeDevice(QStringLiteral("dev3"), 1)); }},
        {"delete", [&] { Lib.DeleteDevice(5); }},
    };
    for (const TCase &C : Changes) {
        SCOPED_TRACE(C.What);
        Lib.Refresh();
        ASSERT_EQ(Lib.Count(), 100);
        TDeviceLibrary::SetReadCall(FailingFrom(70000));
        // The file named, and the system's words.
        EXPECT_EQ(RaisedWithReason(C.Change), Listing + QStringLiteral(" | ") + SystemReason(EIO));
        TDeviceLibrary::SetReadCall(nullptr);
        EXPECT_EQ(ReadAll(P), Original);
        EXPECT_EQ(Files(), QStringList{QStringLiteral("base.qcf")});
    }

    // A load of a record past the failure, also one that reads the directory
    // again because another program changed the file.
    Lib.Refresh();
    TDeviceLibrary::SetReadCall(FailingFrom(70000));
    // Record 90's data lies past 70000, so its load fails with kReadError and no path; record 10
    // lies before and loads.
    EXPECT_EQ(Raised([&] { Lib.LoadDevice(90); }), DevLib(kReadError));
    EXPECT_EQ(AsLib(Lib.LoadDevice(10))->Value, 10);
    TDeviceLibrary::SetReadCall(nullptr);
    // Another program appended a record: the next load sees the file changed, lists it again, and
    // that listing fails with the path.
    WriteFile(P, Original + Record("late", "", "", DeviceNode("late", "", "", 1)));
    TDeviceLibrary::SetReadCall(FailingFrom(70000));
    EXPECT_EQ(Raised([&] { Lib.LoadDevice(10); }), Listing);
}

TEST_F(DeviceLibrary, TheDirectoryIsReadInBlocksPassingOverLargeRecords)
{
    // Small records (about 1 KB) with an entry across the end of the first
    // 64 KB block, a large record between them, then three large ones in a
    // row and small ones again. Every read is noted.
    struct TListed {
        QString Name;
        int64_t Offset;
    };
    std::vector<TListed> Expected;
    QByteArray File = Header();
    int64_t LargeData = 0;
    // Add appends a record with a note of the given size, notes its data offset, and adds the data
    // of notes over 16384 bytes to LargeData, the bytes a listing may pass over.
    const auto Add = [&](int Note) {
        const QByteArray Name = "dev" + QByteArray::number(qsizetype(Expected.size()));
        const QByteArray Rec = Record(Name, "", "", DeviceNode(Name, "", "", int32_t(Expected.size()),
                                                             QByteArray(Note, char('a' + Expected.size() % 26))));
        Expected.push_back({QString::fromLatin1(Name), File.size() + 100});
        File += Rec;
        if (Note > 16384)
            LargeData += Rec.size() - 100;
    };
    // SizeWithNote gives a record's size for the index it would get, since the name dev plus the
    // index grows with its digits.
    const auto SizeWithNote = [](int Count, int Note) {
        const QByteArray Name = "dev" + QByteArray::number(Count);
        return qsizetype(Record(Name, "", "", DeviceNode(Name, "", "", Count, QByteArray(Note, 'x'))).size());
    };
    const int64_t Across = 65536 - 40;
    // Small records are added while one more and a minimal record still fit before Across; then
    // one record sized to end exactly at Across. The next entry starts at 65496 and its 100 bytes
    // run to 65596, across the end of the first 64 KB block.
    while (File.size() + SizeWithNote(int(Expected.size()), 900) + SizeWithNote(int(Expected.size()) + 1, 0) <
           Across)
        Add(900);
    // A record that ends where the entry across the block's end begins.
    Add(int(Across - File.size() - SizeWithNote(int(Expected.size()), 0)));
    ASSERT_EQ(File.size(), Across);
    const size_t AcrossAt = Expected.size();
    for (int I = 0; I < 20; ++I)
        Add(900);
    const size_t LargeAt = Expected.size();
    Add(60000);
    const size_t AfterLarge = Expected.size();
    for (int I = 0; I < 100; ++I)
        Add(900);
    for (int I = 0; I < 3; ++I)
        Add(40000);
    for (int I = 0; I < 50; ++I)
        Add(900);
    const QString P = Path(QStringLiteral("base.qcf"));
    WriteFile(P, File);

    // Each read's position and asked size is noted while the library is listed.
    std::vector<std::pair<int64_t, size_t>> Reads;
    TDeviceLibrary::SetReadCall([&](int Fd, void *Dest, size_t N, off_t Pos) -> ssize_t {
        Reads.emplace_back(int64_t(Pos), N);
        return ::pread(Fd, Dest, N, Pos);
    });
    std::unique_ptr<TDeviceLibrary> Lib = std::make_unique<TDeviceLibrary>(P);
    TDeviceLibrary::SetReadCall(nullptr);
    ASSERT_EQ(size_t(Lib->Count()), Expected.size());
    for (size_t I = 0; I < Expected.size(); ++I) {
        SCOPED_TRACE(I);
        EXPECT_EQ(Lib->Items(int32_t(I)).Name, Expected[I].Name);
        EXPECT_EQ(Lib->Items(int32_t(I)).Offset, Expected[I].Offset);
    }
    int64_t Bytes = 0;
    for (const auto &R : Reads) {
        EXPECT_LE(R.first + int64_t(R.second), File.size()) << "nothing past the file's end is asked for";
        Bytes += int64_t(R.second);
    }
    // The small records' bytes in blocks, each large record's entry alone.
    const int64_t Bound = (File.size() - LargeData) / 65536 + 2 + 2 * 4;
    EXPECT_LE(int64_t(Reads.size()), Bound) << Expected.size() << " entries";
    EXPECT_LT(Bytes, File.size() - LargeData / 2) << "the large records' data is passed over";
    const auto ReadFrom = [&](int64_t Pos) {
        return std::any_of(Reads.begin(), Reads.end(), [Pos](const auto &R) { return R.first == Pos; });
    };
    EXPECT_TRUE(ReadFrom(Expected[AcrossAt].Offset - 100)) << "the entry across the block's end starts the next";
    EXPECT_TRUE(ReadFrom(Expected[AfterLarge].Offset - 100)) << "the entry after the large record starts a block";
    std::printf("%zu entries, %lld bytes: %zu reads of %lld bytes\n", Expected.size(), qint64(File.size()),
                Reads.size(), qint64(Bytes));

    // A disk that fails from a byte on: inside the first block, inside the
    // entry across its end, in the entry after the large record and in
    // the last entry; a listing raises, never a shorter list. A bad
    // sector inside the large record's data, which no listing reads,
    // lists the file whole.
    const QString Failed = DevLib(kReadError + u' ' + P) + QStringLiteral(" | ") + SystemReason(EIO);
    struct TCase {
        const char *What;
        int64_t From;
        bool Fails;
    };
    const TCase Cases[] = {
        {"the first block", 30000, true},
        {"the entry across the block's end", Across + 50, true},
        {"the entry after the large record", Expected[AfterLarge].Offset - 60, true},
        {"the last entry", Expected.back().Offset - 1, true},
        {"the large record's data", Expected[AfterLarge].Offset - 300, false},
    };
    // The last case's byte lies in the large record's data, past its start, and no noted read
    // covers it: a bad sector the listing never touches.
    ASSERT_GT(Cases[4].From, Expected[LargeAt].Offset);
    for (const auto &R : Reads)
        ASSERT_FALSE(R.first <= Cases[4].From && Cases[4].From < R.first + int64_t(R.second))
            << "no listing reads the end of the large record's data";
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.What);
        const int64_t From = C.From;
        TDeviceLibrary::SetReadCall([From](int Fd, void *Dest, size_t N, off_t Pos) -> ssize_t {
            // Cut at the bad sector, then refused there.
            if (int64_t(Pos) <= From && From < int64_t(Pos) + int64_t(N)) {
                if (Pos == From) {
                    errno = EIO;
                    return -1;
                }
                N = size_t(From - Pos);
            }
            return ::pread(Fd, Dest, N, Pos);
        });
        const QString Got = RaisedWithReason([&] { Lib->Refresh(); });
        TDeviceLibrary::SetReadCall(nullptr);
        if (C.Fails) {
            EXPECT_EQ(Got, Failed);
            EXPECT_EQ(Lib->Count(), 0);
            // A failed listing leaves no records and marks the file to be read again.
            EXPECT_TRUE(Lib->FileChanged()) << "the file is to be read again";
        } else {
            EXPECT_EQ(Got, QStringLiteral("<no exception>"));
            EXPECT_EQ(size_t(Lib->Count()), Expected.size());
        }
        // The listing is restored before the next case.
        Lib->Refresh();
        ASSERT_EQ(size_t(Lib->Count()), Expected.size());
    }
}

TEST_F(DeviceLibrary, AfterAReadErrorTheBaseAsksToBeReadAgainAndEveryChangeWorks)
{
    const QString P = Path(QStringLiteral("base.qcf"));
    const QByteArray Original = BaseOf(100);
    WriteFile(P, Original);
    TDeviceLibrary Lib(P);
    ASSERT_FALSE(Lib.FileChanged());

    // A listing that fails leaves no directory, and the file, though its
    // identity is the one listed, counts as changed until it reads again.
    // The failure is told apart from a damaged file, which stays damaged.
    TDeviceLibrary::SetReadCall(FailingFrom(70000));
    // A failing disk raises DevLibReadException.
    EXPECT_THROW(Lib.Refresh(), DevLibReadException);
    TDeviceLibrary::SetReadCall(nullptr);
    const QString Short = Path(QStringLiteral("short.qcf"));
    WriteFile(Short, "QCF");
    // A 3-byte file must raise a DevLibException that is no DevLibReadException: damage, not a
    // failing read. The DevLibReadException handler stands first, so such an exception would be
    // caught there before the broader handler.
    try {
        TDeviceLibrary Damaged(Short);
        ADD_FAILURE() << "a 3-byte file listed";
    } catch (const DevLibReadException &) {
        ADD_FAILURE() << "a 3-byte file taken for a failing disk";
    } catch (const DevLibException &E) {
        EXPECT_EQ(E.Message(), kReadError + u' ' + Short);
    }
    EXPECT_EQ(Lib.Count(), 0);
    EXPECT_TRUE(Lib.FileChanged());
    // An append needs no directory: the rewrite reads the file's own.
    Lib.StoreDevice(-1, *MakeDevice(QStringLiteral("added"), 7));
    // The 100 old records and the new one; the save also leaves a fresh directory, so the file no
    // longer counts as changed.
    EXPECT_EQ(Lib.Count(), 101);
    EXPECT_FALSE(Lib.FileChanged());

    // A change that fails half-way leaves no directory either; read again,
    // every change and every load goes through.
    TDeviceLibrary::SetReadCall(FailingFrom(70000));
    EXPECT_EQ(Raised([&] { Lib.DeleteDevice(5); }), DevLib(kReadError + u' ' + P));
    TDeviceLibrary::SetReadCall(nullptr);
    EXPECT_EQ(Lib.Count(), 0) << "the directory could not be read again after the failure either";
    EXPECT_TRUE(Lib.FileChanged());
    Lib.Refresh();
    EXPECT_EQ(Lib.Count(), 101);
    // FailingFrom(0) fails every read, the header's too.
    TDeviceLibrary::SetReadCall(FailingFrom(0));
    EXPECT_NE(Raised([&] { Lib.Refresh(); }), QStringLiteral("<no exception>"));
    TDeviceLibrary::SetReadCall(nullptr);
    ASSERT_TRUE(Lib.FileChanged());
    Lib.Refresh();
    ASSERT_EQ(Lib.Count(), 101);
    EXPECT_EQ(AsLib(Lib.LoadDevice(90))->Value, 90);
    // Replace and delete both go through once the listing is read again, and a new library on the
    // file agrees.
    Lib.StoreDevice(3, *MakeDevice(QStringLiteral("dev3"), 33));
    Lib.DeleteDevice(5);
    EXPECT_EQ(Lib.Count(), 100);
    EXPECT_EQ(AsLib(Lib.LoadDevice(3))->Value, 33);
    EXPECT_EQ(TDeviceLibrary(P).Count(), 100);
}

TEST_F(DeviceLibrary, AFileListedEmptyForItsModeCountsAsChanged)
{
    // Permission bits do not stop root: the base is another user's.
    ASSERT_EQ(::chmod(QFile::encodeName(Dir.path()).constData(), 0777), 0);
    const QString P = Path(QStringLiteral("base.qcf"));
    WriteFile(P, BaseOf(3));
    if (asuser::IsRoot()) {
        // The base goes to 4201 so that the child, running as 4201, may change its mode.
        ASSERT_EQ(::chown(QFile::encodeName(P).constData(), 4201, 4201), 0);
    }
    const QString Answer = asuser::InChild(
        [&] {
            QStringList A;
            if (::chmod(QFile::encodeName(P).constData(), 0444) != 0)
                return QStringLiteral("chmod failed");
            TDeviceLibrary Lib(P);
            A << QString::number(Lib.Count()) << (Lib.ReadOnly() ? QStringLiteral("ro") : QStringLiteral("rw"));
            // Made writable: only the mode changed, no identity shows it.
            if (::chmod(QFile::encodeName(P).constData(), 0644) != 0)
                return QStringLiteral("chmod failed");
            A << (Lib.FileChanged() ? QStringLiteral("changed") : QStringLiteral("same"));
            Lib.Refresh();
            A << QString::number(Lib.Count()) << (Lib.FileChanged() ? QStringLiteral("changed") : QStringLiteral("same"));
            return A.join(u' ');
        },
        4201, 4201);
    // Listed read-only and empty while 0444; once writable the file counts as changed with no
    // other sign, and a Refresh lists its 3 records and clears the mark.
    EXPECT_EQ(Answer, QStringLiteral("0 ro changed 3 same"));
}

TEST_F(DeviceLibrary, CopiesTheKernelCannotMakeGoOnBlockByBlock)
{
    const QString P = Path(QStringLiteral("base.qcf"));
    const QByteArray Original = BaseOf(100);
    WriteFile(P, Original);
    TDeviceLibrary Lib(P);

    // The kernel copies part of a span and then says it cannot go on (another
    // file system): the rest is copied through this process from where the
    // kernel stopped, several blocks of it.
    for (const int64_t KernelPart : {int64_t(0), int64_t(1000), int64_t(4096)}) {
        SCOPED_TRACE(KernelPart);
        WriteFile(P, Original);
        Lib.Refresh();
        int64_t Left = KernelPart;
        // The hook lets the kernel copy KernelPart bytes in all, then fails with EXDEV as a copy
        // across file systems does; from there the library must read and write the rest itself.
        // KernelPart 0 fails at the first call, 1000 stops inside a block.
        TDeviceLibrary::SetCopyCall([&](int In, int64_t *At, int Out, size_t N) -> ssize_t {
            if (Left <= 0) {
                errno = EXDEV;
                return -1;
            }
            // The position goes through a loff_t for copy_file_range and is written back, so the
            // library learns how far the kernel got.
            loff_t Pos = *At;
            const ssize_t C = ::copy_file_range(In, &Pos, Out, nullptr, std::min<size_t>(N, size_t(Left)), 0);
            *At = Pos;
            if (C > 0)
                Left -= C;
            return C;
        });
        Lib.StoreDevice(-1, *MakeDevice(QStringLiteral("new"), 1));
        TDeviceLibrary::SetCopyCall(nullptr);
        const QByteArray After = ReadAll(P);
        ASSERT_GT(After.size(), Original.size());
        // The old bytes come first unchanged, then the new record: 101 in all.
        EXPECT_TRUE(After.left(Original.size()) == Original) << "every record copied as it was";
        EXPECT_EQ(NamesIn(TDeviceLibrary(P)).size(), 101);
    }

    // A read of the block copy that fails stops the change.
    WriteFile(P, Original);
    Lib.Refresh();
    bool Copying = false;
    // Copying turns true at the first copy call, so only the reads of the block copy after it fail
    // from 70000; the listing before it reads well.
    TDeviceLibrary::SetCopyCall([&](int, int64_t *, int, size_t) -> ssize_t {
        Copying = true;
        errno = EXDEV;
        return -1;
    });
    TDeviceLibrary::SetReadCall([&](int Fd, void *Dest, size_t N, off_t Pos) -> ssize_t {
        return Copying ? FailingFrom(70000)(Fd, Dest, N, Pos) : ::pread(Fd, Dest, N, Pos);
    });
    EXPECT_EQ(Raised([&] { Lib.StoreDevice(-1, *MakeDevice(QStringLiteral("new"), 1)); }), DevLib(kReadError + u' ' + P));
    EXPECT_TRUE(Copying);
    // The change fails with the path, and the base and folder stay as they were.
    EXPECT_EQ(ReadAll(P), Original);
    EXPECT_EQ(Files(), QStringList{QStringLiteral("base.qcf")});
}

TEST_F(DeviceLibrary, ADiskThatFailsDuringTheRecordCopyFailsTheChange)
{
    // The directory reads well; the disk goes bad while the records are
    // copied, at Bad: the kernel's copy fails there, or ends early, and every
    // read from there on fails too. Never the end of the file: the change
    // fails and the file stays byte for byte.
    const QString P = Path(QStringLiteral("base.qcf"));
    const QByteArray Original = BaseOf(100);
    ASSERT_GT(Original.size(), 100000);
    struct TCase {
        const char *What;
        int64_t Bad;
        // What the copy answers at Bad: -1 (EIO), or 0 (the file ends).
        ssize_t Answer;
        std::function<void(TDeviceLibrary &)> Change;
    };
    const auto Append = [](TDeviceLibrary &L) { L.StoreDevice(-1, *MakeDevice(QStringLiteral("new"), 1)); };
    const auto Replace = [](TDeviceLibrary &L) { L.StoreDevice(3, *MakeDevice(QStringLiteral("dev3"), 1)); };
    const auto Delete = [](TDeviceLibrary &L) { L.DeleteDevice(5); };
    // Bad 6 is the first byte after the header, 70000 lies past the first 64 KB block, and the
    // size less 10 falls in the last record. Answer 0 stands for a copy that ends early, which
    // must fail the change like EIO.
    const TCase Cases[] = {
        {"append, at the first byte", 6, -1, Append},
        {"append, inside a record", 1000, -1, Append},
        {"append, past one block", 70000, -1, Append},
        {"append, the last record", int64_t(Original.size()) - 10, -1, Append},
        {"append, the copy ends early", 70000, 0, Append},
        {"replace, after the replaced record", 50000, -1, Replace},
        {"delete, after the deleted record", 50000, -1, Delete},
        {"delete, the copy ends early", 50000, 0, Delete},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.What);
        WriteFile(P, Original);
        TDeviceLibrary Lib(P);
        ASSERT_EQ(Lib.Count(), 100);
        bool Gone = false;
        // Before Bad the kernel copy runs but is cut to end at Bad; at or after Bad the hook
        // answers Answer and marks the disk gone.
        TDeviceLibrary::SetCopyCall([&](int In, int64_t *At, int Out, size_t N) -> ssize_t {
            if (*At >= C.Bad) {
                Gone = true;
                if (C.Answer < 0)
                    errno = EIO;
                return C.Answer;
            }
            loff_t Pos = *At;
            const ssize_t Copied = ::copy_file_range(In, &Pos, Out, nullptr, std::min<size_t>(N, size_t(C.Bad - *At)), 0);
            *At = Pos;
            return Copied;
        });
        // Once the disk is gone, reads from Bad on fail too, so copying block by block cannot take
        // over where the kernel stopped.
        TDeviceLibrary::SetReadCall([&](int Fd, void *Dest, size_t N, off_t Pos) -> ssize_t {
            return Gone ? FailingFrom(C.Bad)(Fd, Dest, N, Pos) : ::pread(Fd, Dest, N, Pos);
        });
        const QString Error = Raised([&] { C.Change(Lib); });
        TDeviceLibrary::SetCopyCall(nullptr);
        TDeviceLibrary::SetReadCall(nullptr);
        EXPECT_TRUE(Gone) << "the copy met the bad disk";
        EXPECT_EQ(Error, DevLib(kReadError + u' ' + P));
        EXPECT_TRUE(ReadAll(P) == Original) << "the file is byte for byte as it was";
        EXPECT_EQ(Files(), QStringList{QStringLiteral("base.qcf")});
        // Its directory, read again on the bad disk, is gone: read again.
        EXPECT_TRUE(Lib.Count() == 100 || Lib.FileChanged()) << "listed as the file is, or asks to be read";
    }
}

TEST_F(DeviceLibrary, ARewriteKeepsTheFilesAclAndAttributesButNoSpecialBits)
{
    const TUmask Mask(022);
    const QString P = Path(QStringLiteral("base.qcf"));
    const QByteArray Name = QFile::encodeName(P);
    WriteFile(P, BaseOf(2));
    // 0640 and a colleague who may read and write: the group bits of the
    // mode are the ACL's mask, rw.
    using namespace aclbytes;
    // Owner rw, user 4242 rw, owning group r, mask rw, others nothing: the mode's group bits show
    // the mask, hence 0660.
    const QByteArray Acl =
        aclbytes::Acl({{kUserObj, 6, kNoId}, {kUser, 6, 4242}, {kGroupObj, 4, kNoId}, {kMask, 6, kNoId}, {kOther, 0, kNoId}});
    if (!SetXattr(Name, kAccess, Acl))
        GTEST_SKIP() << "this file system keeps no ACLs: " << std::strerror(errno);
    ASSERT_EQ(StatOf(P).st_mode & 07777, mode_t(0660));
    // A user attribute is tried too; where the file system refuses it, its check is left out.
    const bool UserAttrs = ::setxattr(Name.constData(), "user.team", "north", 5, 0) == 0;

    TDeviceLibrary Lib(P);
    const std::pair<const char *, std::function<void()>> Changes[] = {
        {"append", [&] { Lib.StoreDevice(-1, *MakeDevice(QStringLiteral("two"), 2)); }},
        {"replace", [&] { Lib.StoreDevice(0, *MakeDevice(QStringLiteral("dev0"), 3)); }},
        {"delete", [&] { Lib.DeleteDevice(1); }},
    };
    for (const auto &[What, Change] : Changes) {
        SCOPED_TRACE(What);
        const ino_t Before = StatOf(P).st_ino;
        Change();
        EXPECT_NE(StatOf(P).st_ino, Before) << "rewritten by a rename";
        // The ACL comes back byte for byte, and the user attribute with it.
        EXPECT_EQ(XattrOf(Name, kAccess).toHex(' '), Acl.toHex(' '));
        EXPECT_EQ(StatOf(P).st_mode & 07777, mode_t(0660));
        if (UserAttrs) {
            EXPECT_EQ(XattrOf(Name, "user.team"), QByteArray("north"));
        }
    }

    // Only the permission bits are kept: a base file is never setuid,
    // setgid or sticky.
    for (const mode_t Mode : {mode_t(04755), mode_t(02664), mode_t(01644), mode_t(07777)}) {
        SCOPED_TRACE(Mode);
        ASSERT_EQ(::chmod(Name.constData(), Mode), 0);
        Lib.StoreDevice(-1, *MakeDevice(QStringLiteral("x"), 1));
        // Even with an ACL, only the low nine bits carry over.
        EXPECT_EQ(StatOf(P).st_mode & 07777, Mode & 0777);
    }
}

TEST_F(DeviceLibrary, ASavedBaseHasExactlyTheOldFilesAclWhateverTheFolderGivesNewFiles)
{
    using namespace aclbytes;
    // A team folder whose default gives an outsider, 4242, read and write.
    const QString Team = Path(QStringLiteral("team"));
    ASSERT_TRUE(QDir().mkdir(Team));
    const QByteArray Default =
        Acl({{kUserObj, 7, kNoId}, {kUser, 6, 4242}, {kGroupObj, 7, kNoId}, {kMask, 7, kNoId}, {kOther, 0, kNoId}});
    if (!SetXattr(QFile::encodeName(Team), kDefault, Default))
        GTEST_SKIP() << "this file system keeps no ACLs: " << std::strerror(errno);
    // What any new file there gets.
    const QString Plain = Team + QStringLiteral("/plain");
    // A plain file made with mode 0666 shows what the folder's default gives any new file: its ACL
    // and its mode.
    const int Fd = ::open(QFile::encodeName(Plain).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    ASSERT_GE(Fd, 0);
    ::close(Fd);
    const QByteArray NewFiles = XattrOf(QFile::encodeName(Plain), kAccess);
    ASSERT_NE(NewFiles, QByteArray("<none>"));
    const mode_t NewMode = StatOf(Plain).st_mode & 07777;

    // A base made new gets what the folder gives new files.
    const QString Fresh = Team + QStringLiteral("/fresh.qcf");
    TDeviceLibrary(Fresh).StoreDevice(-1, *MakeDevice(QStringLiteral("one"), 1));
    // A base made new gets exactly that.
    EXPECT_EQ(XattrOf(QFile::encodeName(Fresh), kAccess), NewFiles);
    EXPECT_EQ(StatOf(Fresh).st_mode & 07777, NewMode);

    // A base whose owner took every ACL entry away keeps none: the folder's
    // default must not let the outsider back in.
    const QString Private = Team + QStringLiteral("/private.qcf");
    WriteFile(Private, BaseOf(2));
    // WriteFile made Private in the team folder, so it took the default ACL first; removing the
    // access ACL leaves a file with none, mode 0660.
    ASSERT_EQ(::removexattr(QFile::encodeName(Private).constData(), kAccess), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(Private).constData(), 0660), 0);
    // A base with an ACL of its own keeps exactly that one.
    const QString Own = Team + QStringLiteral("/own.qcf");
    WriteFile(Own, BaseOf(2));
    // User 4243 may read and the mask is r, so the mode is 0640.
    const QByteArray OwnAcl =
        Acl({{kUserObj, 6, kNoId}, {kUser, 4, 4243}, {kGroupObj, 4, kNoId}, {kMask, 4, kNoId}, {kOther, 0, kNoId}});
    ASSERT_TRUE(SetXattr(QFile::encodeName(Own), kAccess, OwnAcl));
    // After an append and a delete each file keeps its own ACL state, none for Private and OwnAcl
    // for Own, though a file made in this folder takes a default that gives 4242 rw.
    for (const auto &[File, WantAcl, WantMode] :
         {std::tuple{Private, QByteArray("<none>"), mode_t(0660)}, std::tuple{Own, OwnAcl, mode_t(0640)}}) {
        SCOPED_TRACE(File.toStdString());
        TDeviceLibrary Lib(File);
        Lib.StoreDevice(-1, *MakeDevice(QStringLiteral("new"), 9));
        EXPECT_EQ(XattrOf(QFile::encodeName(File), kAccess), WantAcl);
        EXPECT_EQ(StatOf(File).st_mode & 07777, WantMode);
        Lib.DeleteDevice(0);
        EXPECT_EQ(XattrOf(QFile::encodeName(File), kAccess), WantAcl);
        EXPECT_EQ(StatOf(File).st_mode & 07777, WantMode);
        // Deleting record 0 leaves dev1 and the appended record.
        EXPECT_EQ(NamesIn(TDeviceLibrary(File)), (QStringList{"dev1", "new"}));
    }
}

TEST_F(DeviceLibrary, APathThroughMoreThanFortyLinksCannotBeOpened)
{
    const QString Real = Path(QStringLiteral("real.qcf"));
    const QByteArray Original = BaseOf(1);
    WriteFile(Real, Original);
    // link1 -> real.qcf, linkN -> link(N-1): linkN is N links from the file.
    for (int N = 1; N <= 41; ++N) {
        const QByteArray To = N == 1 ? QByteArray("real.qcf") : "link" + QByteArray::number(N - 1);
        ASSERT_EQ(::symlink(To.constData(), QFile::encodeName(Path(QStringLiteral("link%1").arg(N))).constData()), 0);
    }
    {
        // Forty links is the most Linux follows in one path lookup, so link40 still reaches the
        // file and the save works.
        TDeviceLibrary Lib(Path(QStringLiteral("link40")));
        Lib.StoreDevice(-1, *MakeDevice(QStringLiteral("forty"), 40));
        EXPECT_EQ(NamesIn(TDeviceLibrary(Real)), (QStringList{"dev0", "forty"}));
    }
    const QByteArray Forty = ReadAll(Real);
    const QString L = Path(QStringLiteral("link41"));
    TDeviceLibrary Lib(L);
    // link41 needs one link more: opening fails with kOpenError, the link stays a link and no file
    // is made.
    EXPECT_EQ(Raised([&] { Lib.StoreDevice(-1, *MakeDevice(QStringLiteral("more"), 41)); }), DevLib(kOpenError));
    EXPECT_TRUE(S_ISLNK(StatOf(L).st_mode)) << "the link stays a link";
    EXPECT_EQ(ReadAll(Real), Forty);
    // filter(".") keeps names with a dot; the links have none, so only real.qcf may show.
    EXPECT_EQ(Files().filter(QStringLiteral(".")), QStringList{QStringLiteral("real.qcf")}) << "no file made";

    // The link turns into a loop while the change waits for the lock: the
    // change fails, and the descriptor with its lock goes, so the next
    // change of the file neither waits nor fails.
    const QString Forty40 = Path(QStringLiteral("link40"));
    const QByteArray F40 = QFile::encodeName(Forty40);
    // Counts this process's open descriptors through /proc/self/fd.
    const auto OpenFds = [] { return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(); };
    const qsizetype FdsBefore = OpenFds();
    TDeviceLibrary::SetLockWaitMs(2000);
    bool Turn = true;
    // On the first call only, std::exchange turns Turn false and the hook rebuilds link40 as a
    // loop, link40 to loop.b to link40, then locks the descriptor already open; later calls just
    // lock. The change must see the loop and fail.
    TDeviceLibrary::SetLockCall([&](int Fd) {
        if (!std::exchange(Turn, false))
            return TDeviceLibrary::TryLockFile(Fd);
        EXPECT_EQ(::unlink(F40.constData()), 0);
        EXPECT_EQ(::symlink("loop.b", F40.constData()), 0);
        EXPECT_EQ(::symlink("link40", QFile::encodeName(Path(QStringLiteral("loop.b"))).constData()), 0);
        return TDeviceLibrary::TryLockFile(Fd);
    });
    TDeviceLibrary Turned(Forty40);
    EXPECT_EQ(Raised([&] { Turned.StoreDevice(-1, *MakeDevice(QStringLiteral("loop"), 1)); }), DevLib(kOpenError));
    // The descriptor opened before the lock is closed on that failure.
    EXPECT_EQ(OpenFds(), FdsBefore) << "no descriptor left open";
    TDeviceLibrary::SetLockCall(nullptr);
    EXPECT_EQ(ReadAll(Real), Forty);
    ASSERT_EQ(::unlink(F40.constData()), 0);
    // link40 points at link39 again; a store that waited on a lock left behind would take the 2000
    // ms wait and exceed 1000 ms.
    ASSERT_EQ(::symlink("link39", F40.constData()), 0);
    QElapsedTimer Time;
    Time.start();
    TDeviceLibrary(Forty40).StoreDevice(-1, *MakeDevice(QStringLiteral("after"), 2));
    EXPECT_LT(Time.elapsed(), 1000) << "no lock left behind";
    EXPECT_EQ(NamesIn(TDeviceLibrary(Real)), (QStringList{"dev0", "forty", "after"}));
}

TEST_F(DeviceLibrary, ALibraryMadeWritableSinceItWasListedSavesAtOnce)
{
    // Permission bits do not stop root: the library is used by another user.
    const QString P = Path(QStringLiteral("base.qcf"));
    // The folder is 0777 so the child running as 4201 may make the base in it.
    ASSERT_EQ(::chmod(QFile::encodeName(Dir.path()).constData(), 0777), 0);
    const QString Answer = asuser::InChild(
        [&] {
            const QByteArray Name = QFile::encodeName(P);
            QFile F(P);
            // The child writes the base itself, so the file is 4201's and 4201 may change its
            // mode.
            if (!F.open(QIODevice::WriteOnly) || F.write(BaseOf(2)) != BaseOf(2).size())
                return QStringLiteral("cannot write");
            F.close();
            ::chmod(Name.constData(), 0444);
            TDeviceLibrary Lib(P);
            // arg(bool) writes 1 for true.
            QString A = QStringLiteral("listed read-only %1, %2 entries").arg(Lib.ReadOnly()).arg(Lib.Count());
            // The team makes it writable.
            ::chmod(Name.constData(), 0644);
            A += QStringLiteral("; first save: ") +
                 Raised([&] { Lib.StoreDevice(-1, *MakeDevice(QStringLiteral("new"), 1)); });
            // After the save the library lists all three records.
            A += QStringLiteral("; ") + NamesIn(Lib).join(u',');
            // And read-only again: the change says so, nothing changes.
            ::chmod(Name.constData(), 0444);
            A += QStringLiteral("; then: ") + Raised([&] { Lib.DeleteDevice(0); });
            return A;
        },
        4201, 4201);
    // Listed read-only and empty, the first save after the mode change works at once; back at 0444
    // the delete is refused with kReadOnly, and the file keeps its three records.
    EXPECT_EQ(Answer, QStringLiteral("listed read-only 1, 0 entries; first save: <no exception>; dev0,dev1,new; then: ") +
                          DevLib(kReadOnly));
    EXPECT_EQ(NamesIn(TDeviceLibrary(P)), (QStringList{"dev0", "dev1", "new"}));
}
