// One device base file changed through two open libraries, as two windows
// change one file: each library keeps the directory it read, so the other's
// changes make it stale. Every step is checked against what the file held
// just before it, read byte by byte here without the library's reader:
// - a change that goes through writes exactly the records that stay, byte
//   for byte as they were, with the new record built from the device's tree
//   where it belongs; loading that record back gives the same tree;
// - a change that fails leaves the file as it was;
// - "изменена или удалена другой программой" comes exactly when the file no
//   longer holds an entry with the listed name, size and sum;
// - afterwards the library lists what a fresh read of the file lists, the
//   other library is untouched, and no temporary file is left;
// - a file rewritten by a change keeps the old one's permission bits (rwx
//   for owner, group and others), never its set-user-ID, set-group-ID or
//   sticky bit, which have no business on a data file;
// - a change or a load that met a read failing on a bad disk fails and
//   leaves the file byte for byte; a library it left without a directory
//   counts as changed, and once the disk reads again the same step, after
//   the directory is read again, goes through as any other;
// - a directory read again on a bad disk fails when an entry lies at or past
//   the bad byte, lists what a fresh read lists otherwise, asks for nothing
//   past the file's end and takes no more reads than the entries.
// A failed check aborts, so that the fuzzer reports the input.
//
// Input: a flags byte, the number of steps (modulo 17), two bytes of the
// file's mode when flags bit 4 asks for them, three bytes per step (what and
// on which library, bit 4 of it: reads and copies fail from byte index * 256 +
// shape on, bit 5: only once the record copy of a change gets there; an
// index; a device shape), and the rest is the file to start from. Flags: bit 0 start without a file; bit 1 open the libraries
// before the file appears; bit 2 every entry's size (when above 65535), data
// sum and check word set right, so that loading a record gets past them to
// its class and tree; bit 3 every record's class ID made one of a few known
// ones, chosen by its first byte (the sums then set right too); bit 4 the
// file's mode from the input (little-endian, modulo 010000, owner read and
// write always kept so that a user other than root can go on), else 0600.
#include "common/codepage.h"
#include "fuzz/oracle.h"
#include "fuzz/workfile.h"
#include "model/devlib.h"
#include "tests/support/libfamily.h"
#include <QByteArray>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr TOracle Oracle("fuzz_devlib");

QByteArray Native(const QString &Path)
{
    return QFile::encodeName(Path);
}

// A bad disk: while armed, every read at or past the limit fails with EIO,
// and so does every copy of a base file's records, which the kernel makes
// without the read call. One that goes bad during the copy reads well until
// a copy reaches the limit, and from then on as any other.

struct TBadDisk {
    int64_t Limit = -1;
    bool DuringCopy = false;
    int Hits = 0;
    // Every read asked for, and the end of the furthest.
    int Reads = 0;
    int64_t ReadEnd = 0;
};

TBadDisk &BadDisk()
{
    static TBadDisk D;
    return D;
}

// How many of N bytes at Pos can be read: N, fewer up to the limit, or -1
// (and a hit) at or past it.
int64_t DiskAllows(int64_t Pos, size_t N, bool Copy)
{
    TBadDisk &D = BadDisk();
    if (D.Limit < 0 || (D.DuringCopy && !Copy && D.Hits == 0) || Pos + int64_t(N) <= D.Limit)
        return int64_t(N);
    if (Pos >= D.Limit) {
        ++D.Hits;
        return -1;
    }
    return D.Limit - Pos;
}

ssize_t DiskRead(int Fd, void *Dest, size_t N, off_t Pos)
{
    ++BadDisk().Reads;
    BadDisk().ReadEnd = std::max(BadDisk().ReadEnd, int64_t(Pos) + int64_t(N));
    const int64_t Can = DiskAllows(int64_t(Pos), N, false);
    if (Can < 0) {
        errno = EIO;
        return -1;
    }
    return ::pread(Fd, Dest, size_t(Can), Pos);
}

ssize_t DiskCopy(int In, int64_t *At, int Out, size_t N)
{
    const int64_t Can = DiskAllows(*At, N, true);
    if (Can < 0) {
        errno = EIO;
        return -1;
    }
    loff_t Pos = *At;
    const ssize_t C = ::copy_file_range(In, &Pos, Out, nullptr, size_t(Can), 0);
    *At = int64_t(Pos);
    return C;
}

// Reads fail from Limit on for the life of the object (none for -1); with
// DuringCopy only once a copy has reached it.
class TFailingReads {
public:
    TFailingReads(int64_t Limit, bool DuringCopy) { BadDisk() = {Limit, DuringCopy, 0, 0, 0}; }
    ~TFailingReads() { BadDisk().Limit = -1; }
    TFailingReads(const TFailingReads &) = delete;
    TFailingReads &operator=(const TFailingReads &) = delete;
    bool Met() const { return BadDisk().Hits > 0; }
};

struct TWork {
    TFuzzWorkFile File{QStringLiteral("fuzz.qcf")};
    QString Path = File.Path();
    QByteArray Base = Native(Path);
    QByteArray Folder = Native(Path.left(Path.lastIndexOf(u'/')));
    QByteArray Spare = Folder + "/fuzz.new";
};

TWork &Work()
{
    static const bool Registered = [] {
        // Every read and copy of a base file passes the bad disk, idle
        // unless armed.
        TDeviceLibrary::SetReadCall(DiskRead);
        TDeviceLibrary::SetCopyCall(DiskCopy);
        // The test family, and the real panels.
        RegisterLibFamily();
        RegisterModelClasses();
        // Nothing else takes the lock: a wait means a lock left behind.
        TDeviceLibrary::SetLockWaitMs(1000);
        return true;
    }();
    (void)Registered;
    static TWork W;
    return W;
}

std::vector<QByteArray> FolderEntries()
{
    std::vector<QByteArray> L;
    DIR *D = ::opendir(Work().Folder.constData());
    if (!D)
        Oracle.Fail("the work folder cannot be listed");
    while (const dirent *E = ::readdir(D)) {
        if (std::strcmp(E->d_name, ".") != 0 && std::strcmp(E->d_name, "..") != 0)
            L.emplace_back(E->d_name);
    }
    ::closedir(D);
    return L;
}

void ClearFolder()
{
    for (const QByteArray &N : FolderEntries())
        ::unlink((Work().Folder + '/' + N).constData());
}

// ---------------------------------------------------------------------------
// The file as bytes

struct TFile {
    bool Exists = false;
    QByteArray Bytes;
    bool operator==(const TFile &) const = default;
};

TFile ReadFile()
{
    TFile F;
    const int Fd = ::open(Work().Base.constData(), O_RDONLY | O_CLOEXEC);
    if (Fd < 0) {
        if (errno != ENOENT)
            Oracle.Fail("the base file cannot be read");
        return F;
    }
    F.Exists = true;
    char Buf[65536];
    for (;;) {
        const ssize_t R = ::read(Fd, Buf, sizeof Buf);
        if (R < 0)
            Oracle.Fail("the base file cannot be read");
        if (R == 0)
            break;
        F.Bytes.append(Buf, R);
    }
    ::close(Fd);
    return F;
}

// The base file's permission bits and set-ID and sticky bits; -1 without a
// file.
int FileMode()
{
    struct stat St {};
    if (::stat(Work().Base.constData(), &St) != 0) {
        if (errno != ENOENT)
            Oracle.Fail("the base file cannot be looked at");
        return -1;
    }
    return int(St.st_mode & 07777);
}

uint16_t Sum16(const char *P, qsizetype N)
{
    uint32_t S = 0;
    for (qsizetype I = 0; I < N; ++I)
        S += uint8_t(P[I]);
    return uint16_t(S);
}

// The file to start from with its entries made sound (flags bits 2 and 3):
// a size above 65535 cut to what is left, the data sum over the data there
// is, the check word; the class ID, when asked, one of the known devices,
// of an abstract class and of a zone.
QByteArray SetSumsRight(QByteArray B, bool ClassIDs)
{
    static const int32_t kIDs[] = {9001, 103, 113, 117, 9003, 106};
    qsizetype Pos = 6;
    while (Pos + 100 <= B.size()) {
        char *E = B.data() + Pos;
        const qsizetype Left = B.size() - Pos - 100;
        uint32_t Size = PeekDWord(E + 94);
        if (Size > 65535) {
            Size = uint32_t(std::min<qsizetype>(Left, 65535));
            PokeDWord(E + 94, Size);
        }
        char *Data = E + 100;
        const qsizetype Have = std::min<qsizetype>(Left, Size);
        if (ClassIDs && Have >= 4)
            PokeInt(Data, kIDs[uint8_t(Data[0]) % std::size(kIDs)]);
        PokeWord(E + 92, Sum16(Data, Have));
        PokeWord(E + 98, Sum16(E, 98));
        Pos += 100 + qsizetype(Size);
    }
    return B;
}

// One record as the file holds it: its entry and as much of its data as is
// there.
struct TRec {
    QByteArray Raw;
    QString Name;
    int64_t Offset = 0;
    uint16_t Size = 0;
    uint16_t Sum = 0;
    bool Whole = false;
    QByteArray Data() const { return Raw.mid(100); }
};

// What a reader of the file must see: Sound is false when reading the
// directory has to fail (short or unknown header, a wrong check word, a size
// above 65535). A missing or empty file is an empty base.
struct TParsed {
    bool Sound = true;
    bool ReadOnly = false;
    bool Old = false;
    std::vector<TRec> Recs;
};

QString FieldText(const char *Field, int Size, bool Oem)
{
    const void *Nul = std::memchr(Field, 0, size_t(Size));
    const QByteArray B(Field, Nul ? static_cast<const char *>(Nul) - Field : Size);
    return Oem ? FromOem866(B) : FromCp1251(B);
}

TParsed Parse(const TFile &F)
{
    TParsed P;
    const QByteArray &B = F.Bytes;
    if (!F.Exists || B.isEmpty())
        return P;
    if (B.size() < 6) {
        P.Sound = false;
        return P;
    }
    const uint16_t Version = PeekWord(B.constData() + 4);
    if (!B.startsWith("QCF") || (B[3] != 'F' && B[3] != 'B') || (Version != 3 && Version != 4)) {
        P.Sound = false;
        return P;
    }
    P.ReadOnly = B[3] == 'B';
    P.Old = Version == 3;
    qsizetype Pos = 6;
    while (Pos + 100 <= B.size()) {
        const char *E = B.constData() + Pos;
        const uint32_t Size = PeekDWord(E + 94);
        if (Sum16(E, 98) != PeekWord(E + 98) || Size > 65535) {
            P.Sound = false;
            P.Recs.clear();
            return P;
        }
        TRec R;
        R.Name = FieldText(E, 64, P.Old);
        R.Offset = Pos + 100;
        R.Size = uint16_t(Size);
        R.Sum = PeekWord(E + 92);
        R.Whole = Pos + 100 + qsizetype(Size) <= B.size();
        R.Raw = B.mid(Pos, 100 + qsizetype(Size));
        P.Recs.push_back(std::move(R));
        Pos += 100 + qsizetype(Size);
    }
    return P;
}

// Where a change must find the entry it was given: at its old place when it
// is still there, else its first copy; -1 when none is left.
int FindEntry(const std::vector<TRec> &Recs, int Hint, const QString &Name, uint16_t Size, uint16_t Sum)
{
    const auto Same = [&](const TRec &R) { return R.Name == Name && R.Size == Size && R.Sum == Sum; };
    if (Hint >= 0 && size_t(Hint) < Recs.size() && Same(Recs[size_t(Hint)]))
        return Hint;
    for (size_t I = 0; I < Recs.size(); ++I)
        if (Same(Recs[I]))
            return int(I);
    return -1;
}

QByteArray TextField(const QString &S, int Size)
{
    QByteArray B = ToCp1251(S).left(Size - 1);
    B.append(QByteArray(Size - B.size(), '\0'));
    return B;
}

// The record a store writes: texts cut to their fields, zero-filled.
QByteArray BuildRecord(const TDevice &Dev, const QByteArray &Data)
{
    QByteArray E = TextField(Dev.GetCaption(), 64) + TextField(Dev.Text2(), 16) + TextField(Dev.Text3(), 12);
    char Num[6];
    PokeWord(Num, Sum16(Data.constData(), Data.size()));
    PokeDWord(Num + 2, uint32_t(Data.size()));
    E.append(Num, 6);
    PokeWord(Num, Sum16(E.constData(), 98));
    E.append(Num, 2);
    return E + Data;
}

QByteArray TreeBytes(const TCfgCell &Cell)
{
    TMemBuffer B(TreeSize(&Cell));
    SaveTree(&Cell, B);
    return QByteArray(reinterpret_cast<const char *>(B.Memory()), B.Size());
}

// ---------------------------------------------------------------------------
// A library's directory as its public interface shows it

struct TEntry {
    QString Name, Text2, Text3;
    int64_t Offset = 0;
    uint16_t Size = 0;
    uint16_t Sum = 0;
    bool operator==(const TEntry &) const = default;
};

// Has is false for a library left without a directory (its read failed).
struct TDir {
    bool Has = false;
    bool ReadOnly = false;
    bool Old = false;
    std::vector<TEntry> E;
    bool operator==(const TDir &) const = default;
};

TDir DirOf(const TDeviceLibrary &L)
{
    TDir D;
    if (L.Count() == 0) {
        try {
            (void)L.Items(0);
            Oracle.Fail("an empty directory answered Items(0)");
        } catch (const EListError &) {
        } catch (const DevLibException &) {
            return D;
        }
    }
    D.Has = true;
    D.ReadOnly = L.ReadOnly();
    D.Old = L.OldFormat();
    for (int32_t I = 0; I < L.Count(); ++I) {
        const TIntDevInfo &I0 = L.Items(I);
        D.E.push_back({I0.Name, I0.Text2, I0.Text3, I0.Offset, I0.Size, I0.Sum});
    }
    return D;
}

TDir FreshDir()
{
    try {
        const TDeviceLibrary F(Work().Path);
        return DirOf(F);
    } catch (const Exception &) {
        return {};
    }
}

// A fresh read lists what the file holds.
void CheckFreshRead(const TFile &F)
{
    const TParsed P = Parse(F);
    const TDir D = FreshDir();
    Oracle.Check(D.Has == P.Sound, "a fresh read disagrees on whether the file is sound");
    if (!D.Has)
        return;
    Oracle.Check(D.ReadOnly == P.ReadOnly && D.Old == P.Old, "a fresh read has another signature");
    Oracle.Check(D.E.size() == P.Recs.size(), "a fresh read lists another number of entries");
    for (size_t I = 0; I < D.E.size(); ++I)
        Oracle.Check(D.E[I].Name == P.Recs[I].Name && D.E[I].Offset == P.Recs[I].Offset && D.E[I].Size == P.Recs[I].Size &&
                  D.E[I].Sum == P.Recs[I].Sum,
              "a fresh read lists another entry");
}

// ---------------------------------------------------------------------------
// Devices

const char *const kNames[4][3] = {
    {"r0", "", ""},
    {"Склад 2", "Текст 2", "т3"},
    {"A name far longer than the sixty-three characters that an entry keeps",
     "a second text longer than fifteen", "third longer than eleven"},
    {"r1", "t2", "t3"},
};

// A device to store, with its tree as bytes (none when it is too big for a
// record).
struct TStore {
    std::unique_ptr<TDevice> Own;
    const TDevice *Dev = nullptr;
    bool TooBig = false;
    QByteArray Data;
};

void MakeStore(TStore &S, const TDevice &Dev)
{
    S.Dev = &Dev;
    S.TooBig = TreeSize(&Dev) > 65535;
    S.Data = S.TooBig ? QByteArray() : TreeBytes(Dev);
}

// A device of one of a few shapes: the test family with notes of several
// lengths (the longest makes the tree too big for a record), the real
// panels' defaults, or the device loaded last. The made ones are kept: the
// long notes take long to convert.
const TStore &Shape(uint8_t S, const std::unique_ptr<TDevice> &Loaded)
{
    if ((S & 3) == 3 && Loaded) {
        static TStore Last;
        MakeStore(Last, *Loaded);
        return Last;
    }
    // Nothing loaded yet: the first shape.
    if ((S & 3) == 3)
        S = 0;
    const int Family = S & 3;
    static std::map<uint8_t, TStore> Made;
    TStore &M = Made[S];
    if (M.Dev)
        return M;
    const char *const *N = kNames[(S >> (Family == 2 ? 4 : 2)) & 3];
    std::unique_ptr<TDevice> D;
    if (Family == 2) {
        static const int32_t kIDs[4] = {103, 113, 117, 103};
        const TCellClass *Cls = FindDeviceClassByID(kIDs[(S >> 2) & 3]);
        if (!Cls)
            Oracle.Fail("a panel class is not registered");
        D = TDevice::CreateNamed(*Cls, QString::fromUtf8(N[0]));
    } else {
        static const int kNotes[2][4] = {{0, 3, 200, 1000}, {0, 3, 200, 66000}};
        D = TDevice::CreateNamed(TLibDevice::StaticClass(), QString::fromUtf8(N[0]));
        auto *L = static_cast<TLibDevice *>(D.get());
        L->Value = (S >> 6) | (Family << 2);
        L->Note = QString(kNotes[Family][(S >> 4) & 3], QChar(u'n'));
    }
    D->SetText2(QString::fromUtf8(N[1]));
    D->SetText3(QString::fromUtf8(N[2]));
    M.Own = std::move(D);
    MakeStore(M, *M.Own);
    return M;
}

// ---------------------------------------------------------------------------
// Steps

enum class TOutcome { Done, Changed, Failed };

struct TRun {
    std::unique_ptr<TDeviceLibrary> Lib[2];
    // The data of every record stored so far: loading one back must give
    // its tree again.
    QSet<QByteArray> Written;
    std::unique_ptr<TDevice> Loaded;
};

// Index into a library's directory, one past its end included.
int32_t PickIndex(const TDir &D, uint8_t B)
{
    return int32_t(B % (D.E.size() + 1));
}

void CheckNoLeftovers()
{
    for (const QByteArray &N : FolderEntries())
        if (N != "fuzz.qcf") {
            std::fprintf(stderr, "fuzz_devlib: left behind: %s\n", N.constData());
            Oracle.Fail("a file other than the base file is left in its folder");
        }
}

// After a step that met a failing read: the file is as it was, the library
// either lists what a fresh read lists or has no directory and then counts
// the file as changed, and it is read again as the page does before it
// gives the step again.
void AfterBadDisk(TDeviceLibrary &L, const TFile &Before, int ModeBefore, bool Failed)
{
    Oracle.Check(Failed, "a step that met a failing read went through");
    Oracle.Check(ReadFile() == Before, "a step that met a failing read touched the file");
    Oracle.Check(FileMode() == ModeBefore, "a step that met a failing read changed the file's mode");
    CheckNoLeftovers();
    if (!DirOf(L).Has) {
        Oracle.Check(L.FileChanged(), "a library left without a directory does not count as changed");
        try {
            L.Refresh();
        } catch (const Exception &) {
        }
    }
    Oracle.Check(DirOf(L) == FreshDir(), "after a failing read the library lists other than a fresh read");
}

// An append (Index < 0), a replacement or a deletion (Store null); reads
// fail from BadFrom on (none for -1), with BadInCopy only once the record
// copy reaches it.
void ChangeStep(TRun &Run, TDeviceLibrary &L, int32_t Index, const TStore *Store, int64_t BadFrom = -1,
                bool BadInCopy = false)
{
    const TDevice *Dev = Store ? Store->Dev : nullptr;
    const bool TooBig = Store && Store->TooBig;
    const QByteArray Data = Store ? Store->Data : QByteArray();
    const bool Append = Index < 0;
    const TFile Before = ReadFile();
    const int ModeBefore = FileMode();
    const TParsed Now = Parse(Before);
    const TDir Listed = DirOf(L);

    // What the change must do, in the order the checks come.
    bool Refused = false; // turned down before the file is looked at
    TOutcome Expect = TOutcome::Done;
    bool ChangedToo = false;
    TEntry Target;
    TFile After;
    int NewAt = -1;
    // An append reads the file's directory itself; the others need the
    // library's.
    if (TooBig || (!Append && (!Listed.Has || size_t(Index) >= Listed.E.size()))) {
        Refused = true;
        Expect = TOutcome::Failed;
    } else {
        if (!Append)
            Target = Listed.E[size_t(Index)];
        const int At = Append ? -1 : FindEntry(Now.Recs, Index, Target.Name, Target.Size, Target.Sum);
        // Whether the file may be changed is read from its own header under
        // the lock, whatever the library listed: a read-only library cut or
        // replaced since takes the change.
        if (!Now.Sound)
            Expect = TOutcome::Failed;
        else if (Now.ReadOnly) {
            Expect = TOutcome::Failed;
            // Either message is right for a library without the entry.
            ChangedToo = !Append && At < 0;
        } else if (!Append && At < 0)
            Expect = TOutcome::Changed;
        else {
            QByteArray Out("QCFF\x04\x00", 6);
            int Kept = 0;
            for (int I = 0; I < int(Now.Recs.size()); ++I) {
                if (I == At) {
                    if (Dev) {
                        NewAt = Kept++;
                        Out += BuildRecord(*Dev, Data);
                    }
                    continue;
                }
                const TRec &R = Now.Recs[size_t(I)];
                if (!R.Whole || Now.Old)
                    Expect = TOutcome::Failed;
                Out += R.Raw;
                ++Kept;
            }
            if (Append) {
                NewAt = Kept++;
                Out += BuildRecord(*Dev, Data);
            }
            After.Exists = Kept > 0;
            if (After.Exists)
                After.Bytes = Out;
        }
    }

    TOutcome Got = TOutcome::Done;
    QString Message;
    bool MetBadDisk = false;
    {
        const TFailingReads Bad(BadFrom, BadInCopy);
        try {
            if (Dev)
                L.StoreDevice(Index, *Dev);
            else
                L.DeleteDevice(Index);
        } catch (const DevLibChangedException &E) {
            Got = TOutcome::Changed;
            Message = E.Message();
        } catch (const Exception &) {
            Got = TOutcome::Failed;
        }
        MetBadDisk = Bad.Met();
    }
    if (MetBadDisk) {
        AfterBadDisk(L, Before, ModeBefore, Got == TOutcome::Failed);
        ChangeStep(Run, L, Index, Store);
        return;
    }

    const TFile Result = ReadFile();
    const int ModeAfter = FileMode();
    CheckNoLeftovers();
    const TDir Own = DirOf(L);
    if (Got != TOutcome::Done)
        Oracle.Check(ModeAfter == ModeBefore, "a change that did not go through changed the file's mode");
    if (Refused) {
        Oracle.Check(Got == TOutcome::Failed, "a change that had to be turned down went ahead");
        Oracle.Check(Result == Before, "a change turned down touched the file");
        Oracle.Check(Own == Listed || Own == FreshDir(), "a change turned down left a directory of neither file");
        return;
    }
    Oracle.Check(Own == FreshDir(), "after a change the library lists other than a fresh read");
    switch (Expect) {
    case TOutcome::Done:
        if (Got == TOutcome::Changed)
            Oracle.Fail("\"changed by another program\" although the entry is in the file");
        Oracle.Check(Got == TOutcome::Done, "a change that could be made failed");
        if (!(Result == After)) {
            std::fprintf(stderr, "fuzz_devlib: expected %lld bytes (%s), found %lld (%s)\n",
                         static_cast<long long>(After.Bytes.size()), After.Exists ? "file" : "no file",
                         static_cast<long long>(Result.Bytes.size()), Result.Exists ? "file" : "no file");
            Oracle.Fail("the file written is not the records that stay and the new one");
        }
        if (Before.Exists && After.Exists && ModeAfter != (ModeBefore & 0777)) {
            std::fprintf(stderr, "fuzz_devlib: mode %04o before the change, %04o after\n", ModeBefore, ModeAfter);
            Oracle.Fail("the file written has other permission bits than the old one, or kept a set-ID or sticky bit");
        }
        if (Dev) {
            Run.Written.insert(Data);
            // The stored data is the device's tree, and loads as one.
            std::unique_ptr<TDevice> Back;
            try {
                TDeviceLibrary Fresh(Work().Path);
                Back = Fresh.LoadDevice(NewAt);
            } catch (const Exception &E) {
                std::fprintf(stderr, "fuzz_devlib: %s\n", E.what());
                Oracle.Fail("a stored configuration cannot be loaded");
            }
            Oracle.Check(Back && TreeBytes(*Back) == Data, "a stored configuration loads as another tree");
        }
        break;
    case TOutcome::Changed:
        Oracle.Check(Got == TOutcome::Changed, "no \"changed by another program\" although the entry is gone");
        Oracle.Check(Message ==
                  QString::fromUtf8("Конфигурация %1 изменена или удалена другой программой").arg(Target.Name),
              "the \"changed\" message names another configuration");
        Oracle.Check(Result == Before, "a change that found its entry gone touched the file");
        break;
    case TOutcome::Failed:
        Oracle.Check(Got != TOutcome::Done, "a change that could not be made went through");
        Oracle.Check(Got == TOutcome::Failed || ChangedToo,
              "\"changed by another program\" where the file could not be changed for another reason");
        Oracle.Check(Result == Before, "a failed change touched the file");
        break;
    }
}

void LoadStep(TRun &Run, TDeviceLibrary &L, uint8_t IndexByte, int64_t BadFrom = -1)
{
    const TFile Before = ReadFile();
    const TParsed Now = Parse(Before);
    const TDir Listed = DirOf(L);
    const int32_t Index = PickIndex(Listed, IndexByte);
    const bool Changed = L.FileChanged();

    // The record the load must read (none: it must fail), and whether it
    // must or may say that the entry is gone.
    bool Rereads = false;
    bool MustBeChanged = false;
    bool MayBeChanged = false;
    QByteArray Rec;
    bool Whole = false;
    bool Old = false;
    if (Listed.Has && size_t(Index) < Listed.E.size()) {
        const TEntry &T = Listed.E[size_t(Index)];
        if (!Before.Exists) {
            // The file is gone; "cannot open" says so as well.
            MayBeChanged = true;
        } else if (!Changed) {
            // The file the directory was read from.
            Rec = Before.Bytes.mid(qsizetype(T.Offset) - 100, 100 + T.Size);
            Whole = T.Offset + T.Size <= Before.Bytes.size();
            Old = Listed.Old;
        } else {
            Rereads = true;
            if (Now.Sound) {
                const int At = FindEntry(Now.Recs, Index, T.Name, T.Size, T.Sum);
                MustBeChanged = At < 0;
                if (At >= 0) {
                    Rec = Now.Recs[size_t(At)].Raw;
                    Whole = Now.Recs[size_t(At)].Whole;
                    Old = Now.Old;
                }
            }
        }
    }

    TOutcome Got = TOutcome::Done;
    std::unique_ptr<TDevice> Dev;
    bool MetBadDisk = false;
    {
        const TFailingReads Bad(BadFrom, false);
        try {
            Dev = L.LoadDevice(Index);
        } catch (const DevLibChangedException &) {
            Got = TOutcome::Changed;
        } catch (const Exception &) {
            Got = TOutcome::Failed;
        }
        MetBadDisk = Bad.Met();
    }
    if (MetBadDisk) {
        AfterBadDisk(L, Before, FileMode(), Got == TOutcome::Failed);
        LoadStep(Run, L, IndexByte);
        return;
    }

    Oracle.Check(ReadFile() == Before, "a load touched the file");
    CheckNoLeftovers();
    if (Rereads)
        Oracle.Check(DirOf(L) == FreshDir(), "a load that read the directory again lists other than a fresh read");
    else
        Oracle.Check(DirOf(L) == Listed, "a load changed the directory of a file that did not change");
    if (MustBeChanged)
        Oracle.Check(Got == TOutcome::Changed, "no \"changed by another program\" on a load although the entry is gone");
    else
        Oracle.Check(Got != TOutcome::Changed || MayBeChanged, "\"changed by another program\" on a load of an entry there");
    const QByteArray Data = Rec.mid(100);
    const bool Sound =
        !Rec.isEmpty() && Whole && !Old && Sum16(Data.constData(), Data.size()) == PeekWord(Rec.constData() + 92);
    if (Sound && Run.Written.contains(Data))
        Oracle.Check(Got == TOutcome::Done, "a stored configuration cannot be loaded");
    if (Got != TOutcome::Done)
        return;
    Oracle.Check(Dev != nullptr, "a load returned no device");
    Oracle.Check(Sound, "a load returned a device from a record that cannot be loaded");
    Oracle.Check(Data.size() >= 4 && Dev->ClassID() == PeekInt(Data.constData()), "a load made a device of another class");
    if (Run.Written.contains(Data))
        Oracle.Check(TreeBytes(*Dev) == Data, "a stored configuration loads as another tree");
    Run.Loaded = std::move(Dev);
}

// The directory read again, on a bad disk from BadFrom on (none for -1).
// The directory is read in blocks that may hold records' data too: it must
// fail when a byte it needs (the header, an entry) lies at or past the bad
// one, may fail when only a byte of the file past it does, and otherwise
// lists what a fresh read lists; a failure leaves no directory, never a
// shorter one. It never asks for a byte past the file's end, and never
// takes more reads than the entries and the header.
void RefreshStep(TDeviceLibrary &L, int64_t BadFrom = -1)
{
    const TFile Before = ReadFile();
    const TParsed P = Parse(Before);
    const int64_t Size = Before.Exists ? Before.Bytes.size() : 0;
    int64_t Needed = Size >= 6 ? 6 : 0;
    for (const TRec &R : P.Recs)
        Needed = R.Offset;
    bool Failed = false;
    int Reads = 0;
    int64_t ReadEnd = 0;
    {
        const TFailingReads Bad(BadFrom, false);
        try {
            L.Refresh();
        } catch (const Exception &) {
            Failed = true;
        }
        Reads = BadDisk().Reads;
        ReadEnd = BadDisk().ReadEnd;
    }
    Oracle.Check(ReadFile() == Before, "a refresh touched the file");
    Oracle.Check(ReadEnd <= Size, "a refresh read past the file's end");
    Oracle.Check(Reads <= int(P.Recs.size()) + 2, "a refresh took more reads than the entries");
    if (BadFrom >= 0 && BadFrom < Needed && P.Sound)
        Oracle.Check(Failed, "a refresh that could not read an entry went through");
    if (Failed && P.Sound) {
        Oracle.Check(BadFrom >= 0 && BadFrom < Size, "a refresh of a sound file failed without a failing read");
        Oracle.Check(!DirOf(L).Has && L.FileChanged(), "a failed refresh left a directory");
        L.Refresh();
    }
    Oracle.Check(DirOf(L) == FreshDir(), "a refresh lists other than a fresh read");
}

// Another program: cuts the file's end in place, or puts a copy of it in
// its place.
void OtherProgramStep(bool Cut, uint8_t N)
{
    const TFile F = ReadFile();
    if (!F.Exists)
        return;
    if (Cut) {
        if (::truncate(Work().Base.constData(), off_t(std::max<qsizetype>(0, F.Bytes.size() - N - 1))) != 0)
            Oracle.Fail("the base file cannot be cut");
        return;
    }
    const int Fd = ::open(Work().Spare.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (Fd < 0 || ::write(Fd, F.Bytes.constData(), size_t(F.Bytes.size())) != F.Bytes.size() || ::close(Fd) != 0 ||
        ::rename(Work().Spare.constData(), Work().Base.constData()) != 0)
        Oracle.Fail("the base file cannot be replaced by its copy");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    TWork &W = Work();
    if (Size > (1u << 20))
        return 0;
    ClearFolder();
    const uint8_t Flags = Size > 0 ? Data[0] : 0;
    const size_t Steps = Size > 1 ? Data[1] % 17 : 0;
    const bool NoFile = Flags & 1;
    const bool LateFile = Flags & 2;
    const bool SumsRight = Flags & 4;
    const bool ClassIDs = Flags & 8;
    const size_t OpsAt = std::min<size_t>((Flags & 16) ? 4 : 2, Size);
    int Mode = 0600;
    if (Flags & 16)
        Mode = ((OpsAt > 2 ? Data[2] : 0) | (OpsAt > 3 ? Data[3] << 8 : 0)) % 010000 | 0600;
    size_t Pos = std::min<size_t>(OpsAt + 3 * Steps, Size);
    const uint8_t *Ops = Data + OpsAt;
    const size_t OpBytes = Pos - OpsAt;
    const auto OpByte = [&](size_t I) -> uint8_t { return I < OpBytes ? Ops[I] : 0; };
    QByteArray Start(reinterpret_cast<const char *>(Data + Pos), qsizetype(Size - Pos));
    if (SumsRight || ClassIDs)
        Start = SetSumsRight(Start, ClassIDs);
    // The mode is set after the content: a write by a user other than root
    // drops the set-ID bits.
    const auto WriteStart = [&] {
        W.File.Write(reinterpret_cast<const uint8_t *>(Start.constData()), size_t(Start.size()));
        if (::chmod(W.Base.constData(), mode_t(Mode)) != 0)
            Oracle.Fail("the base file's mode cannot be set");
    };

    if (!NoFile && !LateFile)
        WriteStart();
    TRun Run;
    try {
        Run.Lib[0] = std::make_unique<TDeviceLibrary>(W.Path);
        Run.Lib[1] = std::make_unique<TDeviceLibrary>(W.Path);
    } catch (const Exception &) {
        Oracle.Check(!Parse(ReadFile()).Sound, "a sound file cannot be opened");
        return 0;
    }
    Oracle.Check(Parse(ReadFile()).Sound, "a damaged file opened as a base");
    if (!NoFile && LateFile)
        WriteStart();
    CheckFreshRead(ReadFile());

    for (size_t S = 0; S < Steps; ++S) {
        const uint8_t What = OpByte(3 * S);
        const uint8_t IndexByte = OpByte(3 * S + 1);
        const uint8_t ShapeByte = OpByte(3 * S + 2);
        const int Which = (What >> 3) & 1;
        const int64_t BadFrom = (What & 16) ? int64_t(IndexByte) * 256 + ShapeByte : -1;
        const bool BadInCopy = What & 32;
        TDeviceLibrary &L = *Run.Lib[Which];
        const TDir OtherBefore = DirOf(*Run.Lib[1 - Which]);
        const TDir OwnBefore = DirOf(L);
        switch (What & 7) {
        case 0:
        case 5:
            ChangeStep(Run, L, -1, &Shape(ShapeByte, Run.Loaded), BadFrom, BadInCopy);
            break;
        case 1:
            ChangeStep(Run, L, PickIndex(OwnBefore, IndexByte), &Shape(ShapeByte, Run.Loaded), BadFrom, BadInCopy);
            break;
        case 2:
            ChangeStep(Run, L, PickIndex(OwnBefore, IndexByte), nullptr, BadFrom, BadInCopy);
            break;
        case 3:
            LoadStep(Run, L, IndexByte, BadFrom);
            break;
        case 4:
            RefreshStep(L, BadFrom);
            break;
        default:
            OtherProgramStep((What & 7) == 6, ShapeByte);
            Oracle.Check(DirOf(L) == OwnBefore, "another program's change moved a library's directory");
            CheckNoLeftovers();
            break;
        }
        Oracle.Check(DirOf(*Run.Lib[1 - Which]) == OtherBefore, "a step changed the other library's directory");
        CheckFreshRead(ReadFile());
    }
    return 0;
}
