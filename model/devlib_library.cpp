// The device base file: directory, loading, storing and the whole-file
// rewrite through a temporary file of each change's own, done under the base
// file's lock.
#include "common/checked.h"
#include "common/codepage.h"
#include "common/fileidentity.h"
#include "common/freshfile.h"
#include "common/savewhole.h"
#include "model/devlib.h"
#include <QFile>
#include <QScopeGuard>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kHeaderSize = 6;
constexpr int kEntrySize = 100;
constexpr int kNameField = 64;
constexpr int kText2Field = 16;
constexpr int kText3Field = 12;
constexpr int kSumAt = 92;
constexpr int kSizeAt = 94;
constexpr int kCheckAt = 98;
constexpr uint16_t kVersion = 4;
constexpr uint16_t kOldVersion = 3;

QString Msg(const char *Utf8)
{
    return QString::fromUtf8(Utf8);
}

const char *const kReadError = "Ошибка чтения файла";
const char *const kBadFormat = "Неправильный формат файла";
const char *const kCorrupted = "База приборов испорчена";
const char *const kOpenError = "Ошибка открытия файла";
const char *const kOldFormat = "Старый формат библиотек не поддерживается";
const char *const kReadOnlyLib = "Библиотека предназначена только для чтения";
const char *const kWriteFileError = "Ошибка записи в файл";
const char *const kWriteError = "Ошибка записи";
const char *const kNoRecord = "Запись отсутствует";

std::atomic<int> GLockWaitMs{10000};

// The system's words for a failure, after our message.
DevLibException SystemFailure(const char *Text, int Errno)
{
    return DevLibException(Msg(Text), Errno ? SystemReason(Errno) : QString());
}

// A lock another program kept past the wait, or a file it kept replacing.
DevLibException HeldElsewhere()
{
    return DevLibException(Msg(kOpenError), Msg("Файл занят другой программой"));
}

// How often a change is made again when another writer replaced the file
// meanwhile (only where the file system keeps no locks).
constexpr int kChangeTries = 20;
// How long such a writer may take from its look at the file to its rename.
constexpr int kRenameSettleMs = 20;

uint16_t Sum16(const uint8_t *P, qsizetype N)
{
    uint32_t S = 0;
    for (qsizetype I = 0; I < N; ++I)
        S += P[I];
    return uint16_t(S);
}

// A text field up to its first NUL, never beyond the field.
QString FieldText(const uint8_t *Field, int FieldSize, bool Oem)
{
    const void *Nul = std::memchr(Field, 0, size_t(FieldSize));
    const qsizetype Len = Nul ? static_cast<const uint8_t *>(Nul) - Field : FieldSize;
    const auto *Text = reinterpret_cast<const char *>(Field);
    return Oem ? FromOem866(QByteArray(Text, Len)) : FromCp1251(Text, Len);
}

// Cut to the field less its NUL; the rest of the field is zero.
void PutText(uint8_t *Field, int FieldSize, const QString &S)
{
    std::memset(Field, 0, size_t(FieldSize));
    const QByteArray B = ToCp1251(S);
    std::memcpy(Field, B.constData(), size_t(std::min<qsizetype>(B.size(), FieldSize - 1)));
}

void BuildEntry(uint8_t *E, const TIntDevInfo &Info)
{
    PutText(E, kNameField, Info.Name);
    PutText(E + kNameField, kText2Field, Info.Text2);
    PutText(E + kNameField + kText2Field, kText3Field, Info.Text3);
    PokeWord(E + kSumAt, Info.Sum);
    PokeDWord(E + kSizeAt, Info.Size);
    PokeWord(E + kCheckAt, Sum16(E, kCheckAt));
}

// Reads one entry; Offset is left to the caller.
void ParseEntry(const uint8_t *E, bool Oem, const QString &FileName, TIntDevInfo &Info)
{
    if (Sum16(E, kCheckAt) != PeekWord(E + kCheckAt))
        throw DevLibException(Msg(kCorrupted) + u' ' + FileName);
    Info.Name = FieldText(E, kNameField, Oem);
    Info.Text2 = FieldText(E + kNameField, kText2Field, Oem);
    Info.Text3 = FieldText(E + kNameField + kText2Field, kText3Field, Oem);
    Info.Size = RangeCheck<uint16_t>(PeekDWord(E + kSizeAt));
    Info.Sum = PeekWord(E + kSumAt);
}

struct TDirectory {
    std::vector<TIntDevInfo> Dir;
    bool ReadOnly = false;
    bool OldFormat = false;
};

// The calls tests may put in place of the system's; none: the system's.
struct TSeams {
    TDeviceLibrary::TLockCall Lock;
    TDeviceLibrary::TReadCall Read;
    TDeviceLibrary::TCopyCall Copy;
    TDeviceLibrary::TPutEvent Put;
};

TSeams &Seams()
{
    static TSeams S;
    return S;
}

ssize_t PRead(int Fd, void *Dest, size_t N, int64_t Pos)
{
    const TDeviceLibrary::TReadCall &Call = Seams().Read;
    return Call ? Call(Fd, Dest, N, off_t(Pos)) : ::pread(Fd, Dest, N, off_t(Pos));
}

ssize_t CopyRange(int In, int64_t *At, int Out, size_t N)
{
    const TDeviceLibrary::TCopyCall &Call = Seams().Copy;
    if (Call)
        return Call(In, At, Out, N);
    loff_t Pos = *At;
    const ssize_t C = ::copy_file_range(In, &Pos, Out, nullptr, N, 0);
    *At = int64_t(Pos);
    return C;
}

// N bytes at Pos of an open file; false when fewer could be read, whether
// the file ended (errno 0) or the read failed.
bool ReadAt(int Fd, int64_t Pos, void *Dest, size_t N)
{
    auto *D = static_cast<char *>(Dest);
    while (N > 0) {
        const ssize_t R = PRead(Fd, D, N, Pos);
        if (R < 0 && errno == EINTR)
            continue;
        if (R <= 0) {
            if (R == 0)
                errno = 0;
            return false;
        }
        D += R;
        Pos += R;
        N -= size_t(R);
    }
    return true;
}

bool WriteAll(int Fd, const void *Data, size_t N)
{
    const auto *P = static_cast<const char *>(Data);
    while (N > 0) {
        const ssize_t W = ::write(Fd, P, N);
        if (W < 0 && errno == EINTR)
            continue;
        if (W <= 0)
            return false;
        P += W;
        N -= size_t(W);
    }
    return true;
}

constexpr size_t kBlock = 64 * 1024;

// The directory of an open file read in blocks of its own: an entry that
// lies in the block read last is taken from there, and the next block is
// read from the position of the first entry it did not hold; a record's
// data is passed over by its position, never read for the directory. Where
// entries lie more than a quarter block apart (large records) a block would
// hold one entry and data nobody needs, so only the entry is read. Nothing
// past the file's size is asked for, and never more than one block is held.
class TDirReader {
public:
    TDirReader(int Fd, int64_t FileSize) : FFd(Fd), FSize(FileSize) {}
    // The N bytes (at most a block) at Pos, held until the next call; null
    // when they could not all be read, with Error() the errno of the read
    // that failed (0: the file ended before its size).
    const uint8_t *At(int64_t Pos, size_t N)
    {
        const int64_t Apart = FLast < 0 ? 0 : Pos - FLast;
        FLast = Pos;
        if (Pos >= FPos && Pos + int64_t(N) <= FPos + int64_t(FLen))
            return FBuf.get() + (Pos - FPos);
        if (N > kBlock || Pos < 0 || Pos + int64_t(N) > FSize) {
            FError = 0;
            return nullptr;
        }
        if (!FBuf)
            FBuf = std::make_unique_for_overwrite<uint8_t[]>(kBlock);
        const int64_t Want =
            Apart > int64_t(kBlock / 4) ? int64_t(N) : std::min<int64_t>(int64_t(kBlock), FSize - Pos);
        FPos = Pos;
        FLen = 0;
        if (!ReadAt(FFd, Pos, FBuf.get(), size_t(Want))) {
            FError = errno;
            return nullptr;
        }
        FLen = size_t(Want);
        return FBuf.get();
    }
    int Error() const { return FError; }

private:
    int FFd;
    int64_t FSize;
    std::unique_ptr<uint8_t[]> FBuf;
    int64_t FPos = 0;
    size_t FLen = 0;
    int64_t FLast = -1;
    int FError = 0;
};

// A read of a base file that failed inside its size: the file named, and
// the system's words when the system refused (none when it ended early).
DevLibReadException ReadFailure(const QString &FileName, int Errno)
{
    return DevLibReadException(Msg(kReadError) + u' ' + FileName, Errno ? SystemReason(Errno) : QString());
}

// The directory of a file of FileSize bytes, in one pass from its start. A
// short header, and any read inside FileSize that fails, raises the read
// error. The entries go into Room, emptied first, so that a directory read
// again takes the memory of the one it replaces.
TDirectory ParseDirectory(int64_t FileSize, TDirReader &Reader, const QString &FileName,
                          std::vector<TIntDevInfo> Room = {})
{
    TDirectory D;
    D.Dir = std::move(Room);
    D.Dir.clear();
    if (FileSize == 0)
        return D;
    if (FileSize < kHeaderSize)
        throw DevLibException(Msg(kReadError) + u' ' + FileName);
    const uint8_t *Head = Reader.At(0, kHeaderSize);
    if (!Head)
        throw ReadFailure(FileName, Reader.Error());
    const uint16_t Version = PeekWord(Head + 4);
    if (std::memcmp(Head, "QCF", 3) != 0 || (Head[3] != 'F' && Head[3] != 'B') ||
        (Version != kVersion && Version != kOldVersion))
        throw DevLibException(Msg(kBadFormat) + u' ' + FileName);
    D.ReadOnly = Head[3] == 'B';
    D.OldFormat = Version == kOldVersion;

    int64_t Pos = kHeaderSize;
    // A partial entry at the end of the file ends the directory; a read
    // that fails before it is no end: the records after it would be lost.
    while (Pos + kEntrySize <= FileSize) {
        const uint8_t *E = Reader.At(Pos, kEntrySize);
        if (!E)
            throw ReadFailure(FileName, Reader.Error());
        TIntDevInfo &Info = D.Dir.emplace_back();
        ParseEntry(E, D.OldFormat, FileName, Info);
        Info.Offset = Pos + kEntrySize;
        Pos += kEntrySize + int64_t(PeekDWord(E + kSizeAt));
    }
    return D;
}

// Copies Len bytes at From of In to Out's position: in the kernel where it
// can, else block by block through this process. Null, or the message of
// what failed (a read or a write) with Errno the system's reason (0 for a
// file that ended early).
const char *CopySpan(int In, int64_t From, int Out, int64_t Len, int &Errno)
{
    Errno = 0;
    int64_t At = From;
    while (Len > 0) {
        const ssize_t C = CopyRange(In, &At, Out, size_t(std::min<int64_t>(Len, 1 << 30)));
        if (C > 0) {
            Len -= C;
            continue;
        }
        if (C == 0)
            return kReadError; // the file ends early
        if (errno != EINTR)
            break;
    }
    // Not between these files (another file system, an old kernel), or a
    // failure: the blocks tell a failed read from a failed write.
    std::vector<char> Buf(size_t(std::min<int64_t>(Len, int64_t(kBlock))));
    while (Len > 0) {
        const size_t N = size_t(std::min<int64_t>(Len, int64_t(Buf.size())));
        if (!ReadAt(In, At, Buf.data(), N)) {
            Errno = errno;
            return kReadError;
        }
        if (!WriteAll(Out, Buf.data(), N)) {
            Errno = errno;
            return kWriteError;
        }
        At += int64_t(N);
        Len -= int64_t(N);
    }
    return nullptr;
}

bool SameEntry(const TIntDevInfo &A, const TIntDevInfo &B)
{
    return A.Name == B.Name && A.Size == B.Size && A.Sum == B.Sum;
}

// Where an entry is in a directory read afresh: at its old place when it is
// still there, else its first copy; -1 when it is gone.
int32_t FindEntry(const std::vector<TIntDevInfo> &Dir, int32_t Hint, const TIntDevInfo &Entry)
{
    if (Hint >= 0 && size_t(Hint) < Dir.size() && SameEntry(Dir[size_t(Hint)], Entry))
        return Hint;
    for (size_t I = 0; I < Dir.size(); ++I)
        if (SameEntry(Dir[I], Entry))
            return int32_t(I);
    return -1;
}

// Where record E lies in a file of FileSize bytes: from its entry to the
// end of its data, or of the file where that comes first (a record cut
// short by the end of the file is what there is of it).
struct TRecordSpan {
    int64_t From;
    qsizetype Len;
};
TRecordSpan RecordSpan(const TIntDevInfo &E, int64_t FileSize)
{
    const int64_t From = E.Offset - kEntrySize;
    return {From, qsizetype(std::min<int64_t>(E.Offset + E.Size, FileSize) - From)};
}

// One record byte for byte, its 100-byte entry and then its data, with the
// entry as the directory lists it.
struct TRecordBytes {
    TIntDevInfo Info;
    QByteArray Bytes;
};

// How many records of the open file of FileSize bytes are Rec byte for
// byte; -1 when the file cannot be read to its end.
qsizetype CopiesIn(int Fd, int64_t FileSize, const TRecordBytes &Rec)
{
    try {
        TDirReader Reader(Fd, FileSize);
        const TDirectory D = ParseDirectory(FileSize, Reader, QString());
        QByteArray Here(Rec.Bytes.size(), Qt::Uninitialized);
        qsizetype N = 0;
        for (const TIntDevInfo &E : D.Dir) {
            if (!SameEntry(E, Rec.Info))
                continue;
            const TRecordSpan Span = RecordSpan(E, FileSize);
            if (Span.Len != Rec.Bytes.size())
                continue;
            if (!ReadAt(Fd, Span.From, Here.data(), size_t(Span.Len)))
                return -1;
            N += Here == Rec.Bytes;
        }
        return N;
    } catch (const Exception &) {
        return -1;
    }
}

// Whether the file at Path, put there by another writer after this change
// made its own (Ours, of OursSize bytes; -1: none, the base file removed),
// lacks the change: fewer copies of Rec than Ours has (an append, a
// replacement), or more (Removed: a deletion). Records are compared byte
// for byte, entry and data, so another writer's record under the same name
// is not this change's. No file holds no records; a file that cannot be
// read to its end does not show the change, and counts as without it.
bool ChangeLost(const QByteArray &Path, bool Removed, const TRecordBytes &Rec, int Ours, int64_t OursSize)
{
    const qsizetype Had = Ours < 0 ? 0 : CopiesIn(Ours, OursSize, Rec);
    qsizetype Has = 0;
    const int Fd = ::open(Path.constData(), O_RDONLY | O_CLOEXEC);
    if (Fd < 0) {
        if (errno != ENOENT)
            return true;
    } else {
        const auto Close = qScopeGuard([Fd] { ::close(Fd); });
        const TFileIdentity Id = FileIdentityOfFd(Fd);
        Has = Id.Exists ? CopiesIn(Fd, Id.Size, Rec) : -1;
    }
    if (Had < 0 || Has < 0)
        return true;
    return Removed ? Has > Had : Has < Had;
}

// Tells a test's watcher that a change is about to put its result in place.
void TellPut(bool Removing)
{
    if (const TDeviceLibrary::TPutEvent &Event = Seams().Put)
        Event(Removing);
}

// The file a path names once its symbolic links are followed; a path
// through more than 40 links (a loop among them) cannot be opened.
QByteArray LinkTarget(const QByteArray &Path)
{
    QByteArray P = FollowLinks(Path);
    if (P.isEmpty())
        throw SystemFailure(kOpenError, errno);
    return P;
}

// A lock call's refusal that means the file system keeps no such locks.
bool NoLockSupport(int E)
{
    return E == ENOLCK || E == EOPNOTSUPP || E == EINVAL;
}

// Errors of open() that mean the file exists but this user may not write it.
bool NotWritable(int E)
{
    return E == EACCES || E == EPERM || E == EROFS || E == ETXTBSY;
}

// Tells the library's user when a change starts and stops waiting for
// another writer's lock; the stop is told on every way out.
class TWaitNotice {
public:
    explicit TWaitNotice(const TDeviceLibrary::TLockWaitEvent &Event) : FEvent(Event) {}
    ~TWaitNotice() { End(); }
    TWaitNotice(const TWaitNotice &) = delete;
    TWaitNotice &operator=(const TWaitNotice &) = delete;
    void Begin()
    {
        if (!FWaiting && FEvent) {
            FWaiting = true;
            FEvent(true);
        }
    }
    void End() noexcept
    {
        if (!FWaiting)
            return;
        FWaiting = false;
        try {
            FEvent(false);
        } catch (...) {
        }
    }

private:
    const TDeviceLibrary::TLockWaitEvent &FEvent;
    bool FWaiting = false;
};

using TDeadline = std::chrono::steady_clock::time_point;

// Asks for the base file's lock on Fd (through the lock call tests may set)
// until it is taken, another holder keeps it past the deadline, or the call
// fails otherwise. Never blocking: a lock that another program keeps must
// not hang the window for ever. NoLocks when the file system keeps no such
// locks: the change then goes on unlocked.
enum class TLocked { Yes, NoLocks, HeldElsewhere, Failed };
TLocked TakeLock(int Fd, TDeadline Deadline, TWaitNotice &Notice)
{
    const TDeviceLibrary::TLockCall &Seam = Seams().Lock;
    int PauseMs = 1;
    for (;;) {
        if ((Seam ? Seam(Fd) : TDeviceLibrary::TryLockFile(Fd)) == 0)
            return TLocked::Yes;
        const int E = errno;
        if (NoLockSupport(E))
            return TLocked::NoLocks;
        if (E != EAGAIN && E != EACCES && E != EINTR)
            return TLocked::Failed;
        if (E != EINTR)
            Notice.Begin();
        if (std::chrono::steady_clock::now() >= Deadline)
            return TLocked::HeldElsewhere;
        std::this_thread::sleep_for(std::chrono::milliseconds(PauseMs));
        PauseMs = std::min(PauseMs * 2, 8);
    }
}

// The base file opened for writing and locked against every other writer:
// an open-file-description lock, which conflicts with other descriptions in
// this process too and is not dropped when another descriptor of the file is
// closed. A base path that is a symbolic link is followed to the file it
// names. Writers replace files by a rename, and the team may turn a link,
// so the lock is only good while the path still leads to the locked file: a
// waiter that finds another file there (or none) starts again. On a file
// system that keeps no locks the file is opened all the same, unlocked.
class TPathLock {
public:
    // Name: the base path as given. Create: a missing file is created
    // (empty) and locked; otherwise a missing file gives no descriptor.
    TPathLock(const QByteArray &Name, bool Create, TDeadline Deadline, TWaitNotice &Notice)
    {
        const auto Over = qScopeGuard([&Notice] { Notice.End(); });
        for (;;) {
            FPath = LinkTarget(Name);
            FCreated = false;
            int Fd = ::open(FPath.constData(), O_RDWR | O_CLOEXEC);
            if (Fd < 0 && errno == ENOENT) {
                if (!Create)
                    return;
                Fd = ::open(FPath.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
                if (Fd < 0 && (errno == EEXIST || errno == EINTR)) {
                    if (std::chrono::steady_clock::now() >= Deadline)
                        throw HeldElsewhere();
                    continue;
                }
                if (Fd < 0)
                    throw SystemFailure(errno == EMFILE || errno == ENFILE ? kOpenError : kWriteFileError, errno);
                FCreated = true;
            } else if (Fd < 0) {
                if (errno == EINTR)
                    continue;
                // A folder, a loop of links, too many open files, a name
                // too long.
                if (NotWritable(errno))
                    throw DevLibException(Msg(kReadOnlyLib));
                throw SystemFailure(kOpenError, errno);
            }
            const TLocked L = TakeLock(Fd, Deadline, Notice);
            const int LockError = errno;
            FLocked = L == TLocked::Yes;
            if (L != TLocked::Yes && L != TLocked::NoLocks) {
                // A file this try made and another holds now is the other's.
                if (L == TLocked::Failed)
                    DropCreated(Fd);
                ::close(Fd);
                throw L == TLocked::HeldElsewhere ? HeldElsewhere() : SystemFailure(kOpenError, LockError);
            }
            FId = FileIdentityOfFd(Fd);
            if (!FId.Exists) {
                const int E = errno;
                ::close(Fd);
                throw SystemFailure(kOpenError, E);
            }
            // The link may have turned meanwhile, even into a loop: this
            // try's descriptor, and its lock, go on every way out.
            const QByteArray Again = FollowLinks(Name);
            if (Again.isEmpty()) {
                DropCreated(Fd);
                ::close(Fd);
                throw SystemFailure(kOpenError, ELOOP);
            }
            const bool LinkTurned = Again != FPath;
            if (StillNamed() && !LinkTurned) {
                FFd = Fd;
                return;
            }
            // A file this try made where the link led before is not wanted.
            DropCreated(Fd);
            ::close(Fd);
            if (LinkTurned && std::chrono::steady_clock::now() >= Deadline)
                throw DevLibException(Msg(kOpenError));
        }
    }
    ~TPathLock()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    TPathLock(const TPathLock &) = delete;
    TPathLock &operator=(const TPathLock &) = delete;

    // The file locked (the base path's links followed), or that would be.
    const QByteArray &Path() const { return FPath; }
    // -1: the file does not exist.
    int Fd() const { return FFd; }
    // False where the file system keeps no locks.
    bool Locked() const { return FLocked; }
    // Of the locked file, as it was once locked.
    const TFileIdentity &Identity() const { return FId; }
    // A file this change created goes again when the change fails.
    void RemoveCreated() const
    {
        if (FCreated && FFd >= 0 && StillNamed())
            ::unlink(FPath.constData());
    }
    bool StillNamed() const { return FileIdentityOfEncodedPath(FPath).SameFile(FId); }
    // The path still names the locked file, as it was when locked. Always
    // so under the lock; without locks, another writer may have renamed its
    // own file over it (or written into it) meanwhile.
    bool Unchanged() const { return FileIdentityOfEncodedPath(FPath) == FId; }

private:
    // A file this try created goes again when it cannot be used.
    void DropCreated(int Fd) const
    {
        if (FCreated && FileIdentityOfFd(Fd).SameFile(FileIdentityOfEncodedPath(FPath)))
            ::unlink(FPath.constData());
    }

    QByteArray FPath;
    int FFd = -1;
    bool FCreated = false;
    bool FLocked = false;
    TFileIdentity FId;
};

// The base file could not be taken away; the system's words say why.
DevLibException CannotDelete(const QString &FileName, int Errno)
{
    return DevLibException(QStringLiteral("File ") + FileName + QStringLiteral(" can not be deleted"),
                           Errno ? SystemReason(Errno) : QString());
}

// Puts a file taken aside back at Path; where yet another writer has put its
// own there meanwhile, that one stays (its writer made it from the file
// taken aside, or finds its change missing when it looks) and the one aside
// goes.
void PutBack(const QByteArray &Aside, const QByteArray &Path)
{
    if (::renameat2(AT_FDCWD, Aside.constData(), AT_FDCWD, Path.constData(), RENAME_NOREPLACE) == 0)
        return;
    // A file system that cannot rename without replacing.
    const bool NoReplaceUnknown = errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP;
    if (NoReplaceUnknown && ::rename(Aside.constData(), Path.constData()) == 0)
        return;
    ::unlink(Aside.constData());
}

// Takes the base file away where there are no locks, and only the file this
// change read: another writer may put its own in its place at any moment,
// also between a look at the path and an unlink. So the file is renamed
// aside first, over a file of this change's own (a name nobody else
// writes), and looked at there: the one read goes; another writer's is put
// back. False when the file read was no longer there.
bool RemoveUnlocked(const TPathLock &Lock, const QString &FileName)
{
    const QByteArray &Path = Lock.Path();
    const TFreshFile Aside(Path);
    if (!Aside.Made())
        throw CannotDelete(FileName, Aside.Error());
    TellPut(true);
    if (::rename(Path.constData(), Aside.Path().constData()) != 0) {
        if (errno == ENOENT)
            return false;
        throw CannotDelete(FileName, errno);
    }
    if (!(FileIdentityOfEncodedPath(Aside.Path()) == Lock.Identity())) {
        PutBack(Aside.Path(), Path);
        return false;
    }
    if (::unlink(Aside.Path().constData()) != 0) {
        const int E = errno;
        PutBack(Aside.Path(), Path);
        throw CannotDelete(FileName, E);
    }
    return true;
}

} // namespace

DevLibChangedException::DevLibChangedException(const QString &Name)
    : DevLibException(Msg("Конфигурация %1 изменена или удалена другой программой").arg(Name))
{
}

struct TDeviceLibrary::TChange {
    enum TKind { Append, Replace, Delete } Kind = Append;
    // Replace, Delete: the entry as this object lists it, and its index here.
    int32_t Index = -1;
    TIntDevInfo Target;
    // Append, Replace: the new entry and its data.
    const TIntDevInfo *New = nullptr;
    const uint8_t *NewData = nullptr;
};

TDeviceLibrary::TDeviceLibrary(const QString &FileName) : FFileName(FileName)
{
    ReadDirectory();
}

TDeviceLibrary::~TDeviceLibrary() = default;

int32_t TDeviceLibrary::Count() const
{
    return FDir ? int32_t(FDir->size()) : 0;
}

const TIntDevInfo &TDeviceLibrary::Items(int32_t Index) const
{
    if (!FDir)
        throw DevLibException(Msg(kNoRecord));
    if (Index < 0 || Index >= int32_t(FDir->size()))
        throw EListError::IndexOutOfBounds(Index);
    return (*FDir)[size_t(Index)];
}

void TDeviceLibrary::ReadDirectory()
{
    FReadOnly = false;
    FOldFormat = false;
    FUnopened = false;
    const QByteArray Path = QFile::encodeName(FFileName);
    const int Fd = ::open(Path.constData(), O_RDWR | O_CLOEXEC);
    if (Fd < 0) {
        // An existing file that we may not write reads as empty; it must
        // never be rewritten from that empty directory. Any other failure
        // (a folder, too many open files) leaves it to a change to say so:
        // a change reads the file afresh anyway.
        const bool Refused = NotWritable(errno);
        FIdentity = FileIdentityOfPath(FFileName);
        FReadOnly = FIdentity.Exists && Refused;
        FUnopened = FReadOnly;
        FDir = std::make_unique<std::vector<TIntDevInfo>>();
        return;
    }
    const auto Close = qScopeGuard([Fd] { ::close(Fd); });
    FIdentity = FileIdentityOfFd(Fd);
    if (!FIdentity.Exists) {
        FDir.reset();
        throw ReadFailure(FFileName, errno);
    }
    ReadDirectoryFrom(Fd, FIdentity.Size);
}

void TDeviceLibrary::ReadDirectoryFrom(int Fd, int64_t FileSize)
{
    // The directory read before goes first, and its memory takes the new
    // one: F3 reads every file again.
    std::vector<TIntDevInfo> Room;
    if (FDir)
        Room = std::move(*FDir);
    FDir.reset();
    FReadOnly = false;
    FOldFormat = false;
    FUnopened = false;
    TDirReader Reader(Fd, FileSize);
    TDirectory D = ParseDirectory(FileSize, Reader, FFileName, std::move(Room));
    FReadOnly = D.ReadOnly;
    FOldFormat = D.OldFormat;
    FDir = std::make_unique<std::vector<TIntDevInfo>>(std::move(D.Dir));
}

bool TDeviceLibrary::FileChanged() const
{
    // Without a directory, or listed empty because it could not be opened,
    // the file is not known as it is: a change of its mode or a disk that
    // reads again shows in no identity.
    return !FDir || FUnopened || !(FileIdentityOfPath(FFileName) == FIdentity);
}

void TDeviceLibrary::Refresh()
{
    ReadDirectory();
}

int TDeviceLibrary::LockWaitMs()
{
    return GLockWaitMs.load();
}

void TDeviceLibrary::SetLockWaitMs(int Ms)
{
    GLockWaitMs.store(Ms);
}

int TDeviceLibrary::TryLockFile(int Fd)
{
    struct flock L {};
    L.l_type = F_WRLCK;
    L.l_whence = SEEK_SET;
    L.l_start = 0;
    L.l_len = 0;
    return ::fcntl(Fd, F_OFD_SETLK, &L);
}

void TDeviceLibrary::SetLockCall(TLockCall Call)
{
    Seams().Lock = std::move(Call);
}

void TDeviceLibrary::SetReadCall(TReadCall Call)
{
    Seams().Read = std::move(Call);
}

void TDeviceLibrary::SetCopyCall(TCopyCall Call)
{
    Seams().Copy = std::move(Call);
}

void TDeviceLibrary::SetOnPut(TPutEvent Event)
{
    Seams().Put = std::move(Event);
}

std::unique_ptr<TDevice> TDeviceLibrary::LoadDevice(int32_t Index)
{
    const int Fd = ::open(QFile::encodeName(FFileName).constData(), O_RDWR | O_CLOEXEC);
    if (Fd < 0)
        throw DevLibException(Msg(kOpenError));
    const auto Close = qScopeGuard([Fd] { ::close(Fd); });
    TIntDevInfo Info = Items(Index);
    const TFileIdentity Now = FileIdentityOfFd(Fd);
    if (!Now.Exists)
        throw DevLibException(Msg(kOpenError));
    if (!(Now == FIdentity)) {
        // Another writer changed the file: its offsets are not ours.
        FIdentity = Now;
        ReadDirectoryFrom(Fd, Now.Size);
        const int32_t At = FindEntry(*FDir, Index, Info);
        if (At < 0)
            throw DevLibChangedException(Info.Name);
        Info = (*FDir)[size_t(At)];
    }
    std::unique_ptr<TMemBuffer> Buf;
    if (Info.Size > 0) {
        Buf = std::make_unique<TMemBuffer>(Info.Size);
        if (!ReadAt(Fd, Info.Offset, Buf->Memory(), Info.Size))
            throw DevLibException(Msg(kReadError));
    }
    if ((Buf ? Sum16(Buf->Memory(), Buf->Size()) : 0) != Info.Sum)
        throw DevLibException(Msg(kCorrupted));
    if (FOldFormat)
        throw DevLibException(Msg(kOldFormat));
    // The record must at least hold the device's class ID, and that must
    // name a device class that can be made.
    if (!Buf || Buf->Size() < 4)
        throw DevLibException(Msg(kCorrupted));
    const TCellClass *Cls = FindDeviceClassByID(PeekInt(Buf->Memory()));
    if (!Cls || !Cls->Factory)
        throw DevLibException(Msg(kCorrupted));
    Buf->Skip(4);
    std::unique_ptr<TDevice> Device = TDevice::Create(*Cls);
    Device->ClearChildren();
    LoadTree(Device.get(), *Buf);
    return Device;
}

void TDeviceLibrary::StoreDevice(int32_t Index, const TDevice &Device)
{
    const int32_t Size = TreeSize(&Device);
    TIntDevInfo Info;
    Info.Size = RangeCheck<uint16_t>(Size);
    TMemBuffer Buf(Size);
    SaveTree(&Device, Buf);
    Info.Sum = Sum16(Buf.Memory(), Size);
    Info.Name = Device.GetCaption();
    Info.Text2 = Device.Text2();
    Info.Text3 = Device.Text3();

    // An append needs no directory of this object's: the rewrite reads the
    // file's own under its lock.
    TChange C;
    if (Index >= 0) {
        C.Kind = TChange::Replace;
        C.Index = Index;
        C.Target = Items(Index);
    }
    C.New = &Info;
    C.NewData = Buf.Memory();
    Change(C);
}

void TDeviceLibrary::DeleteDevice(int32_t Index)
{
    TChange C;
    C.Kind = TChange::Delete;
    C.Index = Index;
    C.Target = Items(Index);
    Change(C);
}

QString TDeviceLibrary::StoredName(const QString &Caption)
{
    QByteArray B = ToCp1251(Caption).left(kNameField - 1);
    const qsizetype Nul = B.indexOf('\0');
    if (Nul >= 0)
        B.truncate(Nul);
    return FromCp1251(B);
}

int32_t TDeviceLibrary::IndexOfCaption(const QString &Caption) const
{
    if (!FDir)
        return -1;
    const QString Name = StoredName(Caption);
    for (size_t I = 0; I < FDir->size(); ++I)
        if ((*FDir)[I].Name == Name)
            return int32_t(I);
    return -1;
}

void TDeviceLibrary::Change(const TChange &C)
{
    try {
        // Where the file system keeps no locks, another program may put its
        // own new file in place while this change writes: the change is
        // then made again on that file, a few times at most.
        const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(LockWaitMs());
        for (int Try = 1; !LockAndRewrite(C, Deadline); ++Try) {
            if (Try >= kChangeTries || std::chrono::steady_clock::now() >= Deadline)
                throw HeldElsewhere();
            // Two writers that start together would meet again.
            std::this_thread::sleep_for(std::chrono::microseconds(std::random_device()() % unsigned(250 * Try)));
        }
    } catch (...) {
        // A failed change leaves no trace in memory either, and the
        // directory shows the file as it is now.
        try {
            ReadDirectory();
        } catch (...) {
        }
        throw;
    }
}

bool TDeviceLibrary::LockAndRewrite(const TChange &C, std::chrono::steady_clock::time_point Deadline)
{
    // Whether the file may be written is asked of the file itself, under
    // the lock: a library listed read-only may have been made writable since.
    TWaitNotice Notice(FOnLockWait);
    const TPathLock Lock(QFile::encodeName(FFileName), C.Kind == TChange::Append, Deadline, Notice);
    // Through a symbolic link: the file it names.
    const QByteArray &Path = Lock.Path();
    bool Done = false;
    const auto DropCreated = qScopeGuard([&] {
        if (!Done)
            Lock.RemoveCreated();
    });

    // The directory of what the file holds now, read under the lock; the
    // records that stay are copied from the file as the rewrite goes, and
    // the directory becomes that of the new file. The one read before
    // goes first, and its memory is used again: a change holds one
    // directory, never a copy of the file.
    std::vector<TIntDevInfo> Room;
    if (FDir)
        Room = std::move(*FDir);
    FDir.reset();
    TDirectory Now;
    const int64_t OldSize = Lock.Fd() >= 0 ? Lock.Identity().Size : 0;
    if (Lock.Fd() >= 0) {
        TDirReader Reader(Lock.Fd(), OldSize);
        Now = ParseDirectory(OldSize, Reader, FFileName, std::move(Room));
    }
    if (Now.ReadOnly)
        throw DevLibException(Msg(kReadOnlyLib));
    int32_t At = -1;
    if (C.Kind != TChange::Append) {
        At = FindEntry(Now.Dir, C.Index, C.Target);
        if (At < 0)
            throw DevLibChangedException(C.Target.Name);
    }

    // Without locks, the record whose copies the change adds or removes,
    // byte for byte: the file is looked at for it once the change is made.
    const bool Unlocked = !Lock.Locked();
    TRecordBytes Mark;
    if (Unlocked && C.Kind == TChange::Delete) {
        Mark.Info = Now.Dir[size_t(At)];
        const TRecordSpan Span = RecordSpan(Mark.Info, OldSize);
        Mark.Bytes.resize(Span.Len);
        if (!ReadAt(Lock.Fd(), Span.From, Mark.Bytes.data(), size_t(Span.Len)))
            throw ReadFailure(FFileName, errno);
    }

    const bool Emptied = C.Kind == TChange::Delete && Now.Dir.size() == 1;
    if (Emptied) {
        if (Unlocked) {
            if (!RemoveUnlocked(Lock, FFileName))
                return false;
        } else {
            // Waiters on the lock find the path gone and start again.
            TellPut(true);
            if (::unlink(Path.constData()) != 0 && errno != ENOENT)
                throw CannotDelete(FFileName, errno);
        }
        Done = true;
        FDir = std::make_unique<std::vector<TIntDevInfo>>();
        FReadOnly = false;
        FOldFormat = false;
        FUnopened = false;
        FIdentity = TFileIdentity();
        // A writer that read the file before it went may put its own, with
        // the record, in its place just after.
        if (Unlocked) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kRenameSettleMs));
            if (ChangeLost(Path, true, Mark, -1, 0))
                return false;
        }
        return true;
    }

    // The new file is written in full beside the old one and then renamed
    // over it in one step: a failure at any point leaves the old file. It
    // is this change's own file, private until it has the old file's
    // access, and nothing else at any name in the folder is touched.
    TFreshFile Fresh(Path);
    if (!Fresh.Made())
        throw SystemFailure(Fresh.Error() == EMFILE || Fresh.Error() == ENFILE ? kOpenError : kWriteFileError,
                            Fresh.Error());
    if (!Fresh.TakeAccess(Lock.Fd()))
        throw SystemFailure(kWriteFileError, Fresh.Error());
    const int Out = Fresh.Fd();

    uint8_t Head[kHeaderSize] = {'Q', 'C', 'F', 'F', 0, 0};
    PokeWord(Head + 4, kVersion);
    if (!WriteAll(Out, Head, kHeaderSize))
        throw SystemFailure(kWriteFileError, errno);

    // The other records are copied as the file holds them, entry and data
    // together; neighbours in the old file go out in one copy.
    int64_t SpanFrom = 0;
    int64_t SpanTo = 0;
    const auto Flush = [&] {
        if (SpanTo > SpanFrom)
            if (int Errno = 0; const char *Failed = CopySpan(Lock.Fd(), SpanFrom, Out, SpanTo - SpanFrom, Errno)) {
                if (Failed == kReadError)
                    throw ReadFailure(FFileName, Errno);
                throw SystemFailure(Failed, Errno);
            }
        SpanFrom = SpanTo = 0;
    };
    TIntDevInfo NewInfo;
    const auto WriteNew = [&] {
        Flush();
        uint8_t E[kEntrySize];
        BuildEntry(E, *C.New);
        ParseEntry(E, false, FFileName, NewInfo);
        if (!WriteAll(Out, E, kEntrySize) || !WriteAll(Out, C.NewData, C.New->Size))
            throw SystemFailure(kWriteError, errno);
        if (Unlocked) {
            Mark.Info = NewInfo;
            Mark.Bytes = QByteArray(reinterpret_cast<const char *>(E), kEntrySize) +
                         QByteArray(reinterpret_cast<const char *>(C.NewData), C.New->Size);
        }
    };
    for (int32_t I = 0; I < int32_t(Now.Dir.size()); ++I) {
        if (I == At) {
            if (C.Kind == TChange::Replace)
                WriteNew();
            continue;
        }
        const TIntDevInfo &R = Now.Dir[size_t(I)];
        const int64_t From = R.Offset - kEntrySize;
        const int64_t To = R.Offset + R.Size;
        if (To > OldSize)
            throw ReadFailure(FFileName, 0);
        if (Now.OldFormat)
            throw DevLibException(Msg(kOldFormat));
        if (SpanTo != From) {
            Flush();
            SpanFrom = From;
        }
        SpanTo = To;
    }
    if (C.Kind == TChange::Append)
        WriteNew();
    Flush();

    // The base file's lock holds until the new file is in its place. The
    // look that the base file is still the one read comes last, with only
    // the rename after it.
    bool Replaced = false;
    const auto LastLook = [&Lock, &Replaced] {
        Replaced = !Lock.Unchanged();
        if (!Replaced)
            TellPut(false);
        return !Replaced;
    };
    if (!Fresh.Commit(LastLook)) {
        if (Replaced)
            return false;
        throw SystemFailure(kWriteFileError, Fresh.Error());
    }
    Done = true;
    const TFileIdentity Written = FileIdentityOfFd(Out);
    // The directory of the file just written, as reading it would give.
    if (C.Kind == TChange::Replace)
        Now.Dir[size_t(At)] = std::move(NewInfo);
    else if (C.Kind == TChange::Delete)
        Now.Dir.erase(Now.Dir.begin() + At);
    else
        Now.Dir.push_back(std::move(NewInfo));
    int64_t Pos = kHeaderSize;
    for (TIntDevInfo &Info : Now.Dir) {
        Info.Offset = Pos + kEntrySize;
        Pos += kEntrySize + Info.Size;
    }
    // Without locks, a writer that looked at the old file just before this
    // rename may put its own in place just after it, made without this
    // change: once such a rename has had time to land, a file there that
    // lacks the change (or none) has it made again.
    if (Unlocked) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kRenameSettleMs));
        if (!FileIdentityOfEncodedPath(Path).SameFile(Written) &&
            ChangeLost(Path, C.Kind == TChange::Delete, Mark, Out, Written.Size))
            return false;
    }
    FDir = std::make_unique<std::vector<TIntDevInfo>>(std::move(Now.Dir));
    FReadOnly = false;
    FOldFormat = false;
    FUnopened = false;
    FIdentity = Written;
    return true;
}
