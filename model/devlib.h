#pragma once
// The configuration framework: typed numbered parameters (TCfgPar), the
// element tree (TCfgCell, TDevice) with its record form, and the device base
// file (TDeviceLibrary).
#include "common/exceptions.h"
#include "common/fileidentity.h"
#include "common/membuf.h"
#include "model/clsreg.h"
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <sys/types.h>
#include <type_traits>
#include <vector>

// ---------------------------------------------------------------------------
// Parameters

class CfgParException : public Exception {
public:
    using Exception::Exception;
};

// One typed, numbered value of an element; written once by its constructor.
// Stream form (little-endian): Type:1, ID:4, Size:4, data:Size.
class TCfgPar {
public:
    enum : uint8_t { ptByte = 1, ptWord = 2, ptInt = 3, ptStr = 4, ptBin = 5 };

    static std::unique_ptr<TCfgPar> CreateByte(uint8_t Value, int32_t ID);
    static std::unique_ptr<TCfgPar> CreateWord(uint16_t Value, int32_t ID);
    static std::unique_ptr<TCfgPar> CreateInt(int32_t Value, int32_t ID);
    // The characters in code page 1251 and a NUL.
    static std::unique_ptr<TCfgPar> CreateStr(const QString &Value, int32_t ID);
    static std::unique_ptr<TCfgPar> CreateBin(const void *Data, int32_t Size, int32_t ID);
    // Reads one parameter at the buffer's position and moves past it. A
    // failed read leaves the position where it was.
    static std::unique_ptr<TCfgPar> CreateFromBuffer(TMemBuffer &Buffer);

    uint8_t AsByte() const;
    uint16_t AsWord() const;
    int32_t AsInt() const;
    QString AsStr() const;

    int32_t Size() const { return FSize; }
    // Copies the data bytes into Dest, at most DestSize of them: a stored
    // block longer than the caller's field is cut to the field.
    void ReadBin(void *Dest, int32_t DestSize) const;
    const uint8_t *Data() const { return FData ? FData->Memory() : nullptr; }

    void WriteTo(TMemBuffer &Buffer) const;
    int32_t StreamSize() const { return FSize + 9; }
    int32_t ID() const { return FID; }
    uint8_t Type() const { return FType; }

private:
    TCfgPar(uint8_t Type, int32_t ID, const void *Data, int32_t Size);
    void CheckType(uint8_t T) const;
    void CheckSize(int32_t Needed) const;

    uint8_t FType = 0;
    int32_t FID = 0;
    int32_t FSize = 0;
    std::unique_ptr<TMemBuffer> FData;
};

using TCfgParList = std::vector<std::unique_ptr<TCfgPar>>;

// ---------------------------------------------------------------------------
// Element tree

// What an EEPROM transfer reports: it started, it moved on, it finished, or it
// failed or was cancelled.
enum class TEEProgressKind : uint8_t { Start = 0, Progress = 1, Done = 2, Failed = 3 };

// Abort is false on entry; the handler sets it to ask the transfer to stop.
using TEEProgressEvent =
    std::function<void(TEEProgressKind Kind, int32_t Percent, const QString &Msg, bool &Abort)>;

// In a class body: the class's descriptor and its virtual access.
#define LORIN_CELL_CLASS \
public: \
    static const TCellClass &StaticClass(); \
    const TCellClass &ClassType() const override { return StaticClass(); } \
\
private:

// In a source file: the descriptor of a class that the loader can create.
#define LORIN_DEFINE_CELL_CLASS(Cls, ID, ParentCls) \
    const TCellClass &Cls::StaticClass() \
    { \
        static const TCellClass C{#Cls, ID, &ParentCls::StaticClass(), []() -> TCfgCell * { return new Cls(); }, {}}; \
        return C; \
    }
// An abstract class: registered, never created from a stream.
#define LORIN_DEFINE_ABSTRACT_CELL_CLASS(Cls, ID, ParentCls) \
    const TCellClass &Cls::StaticClass() \
    { \
        static const TCellClass C{#Cls, ID, &ParentCls::StaticClass(), {}, {}}; \
        return C; \
    }
// A device class with its name for users (empty for an abstract family base).
#define LORIN_DEFINE_DEVICE_CLASS(Cls, ID, ParentCls, TypeName) \
    const TCellClass &Cls::StaticClass() \
    { \
        static const TCellClass C{#Cls, ID, &ParentCls::StaticClass(), []() -> TCfgCell * { return new Cls(); }, \
                                  []() -> QString { return TypeName; }}; \
        return C; \
    }
#define LORIN_DEFINE_ABSTRACT_DEVICE_CLASS(Cls, ID, ParentCls) \
    const TCellClass &Cls::StaticClass() \
    { \
        static const TCellClass C{#Cls, ID, &ParentCls::StaticClass(), {}, []() -> QString { return QString(); }}; \
        return C; \
    }

// Base of every configuration element. An element owns its children; the
// parent link is a plain back reference.
class TCfgCell {
public:
    // Create: no name, Hidden set.
    TCfgCell();
    // CreateNamed: the given name, Hidden clear.
    explicit TCfgCell(const QString &Name);
    virtual ~TCfgCell();
    TCfgCell(const TCfgCell &) = delete;
    TCfgCell &operator=(const TCfgCell &) = delete;

    static const TCellClass &StaticClass();
    virtual const TCellClass &ClassType() const { return StaticClass(); }
    int32_t ClassID() const { return ClassType().ClassID; }

    virtual void SetModified(bool Value);
    virtual bool GetModified() const;
    virtual QString GetCaption() const;
    virtual void SaveParams(TCfgParList &List) const;
    virtual void LoadParams(const TCfgParList &List);
    // Takes ownership of Cell on success; a refusal leaves it with the caller.
    virtual void AddChild(TCfgCell *Cell);
    // Gives Cell back to the caller, who owns it from then on.
    virtual void RemoveChild(TCfgCell *Cell);
    // Raises with the first rule the element breaks.
    virtual void Validate();

    int32_t ChildCount() const { return int32_t(FChildren.size()); }
    TCfgCell *Child(int32_t Index) const;
    const std::vector<TCfgCell *> &Children() const { return FChildren; }
    TCfgCell *Parent() const { return FParent; }
    const QString &Name() const { return FName; }
    void SetName(const QString &S);
    bool Hidden() const { return FHidden; }
    void SetHidden(bool Value) { FHidden = Value; }
    void ClearChildren();
    int32_t IndexOfChild(const TCfgCell *Cell) const;

    static TCfgPar *FindPar(const TCfgParList &List, uint16_t ID);
    static TCfgPar &TakePar(const TCfgParList &List, uint16_t ID);

protected:
    // The setters' rule: store the value and mark the configuration modified
    // only when it differs from the field.
    template <typename T>
    void SetMarked(T &Field, const T &Value)
    {
        if (Field != Value) {
            Field = Value;
            SetModified(true);
        }
    }

    std::vector<TCfgCell *> FChildren;
    TCfgCell *FParent = nullptr;
    QString FName;
    bool FModified = false;
    bool FHidden = true;

    friend void LoadTree(TCfgCell *Cell, TMemBuffer &Buffer);
    friend void LoadTreeAt(TCfgCell *Cell, TMemBuffer &Buffer, int Depth);
};

// dynamic_cast<T *> of an element, answered by the class descriptors: a walk
// up the ClassType chain instead of the run-time type information, whose
// type-name comparisons make lookups through a tree costly (all the more so
// under the sanitizers). Every descriptor names the C++ base class as its
// parent, so both give the same answer. T must have a descriptor of its own
// (LORIN_CELL_CLASS): with an inherited one the walk could not tell T from
// its base.
template <typename T>
T *CellCast(TCfgCell *Cell)
{
    static_assert(std::is_same_v<decltype(&T::ClassType), const TCellClass &(T::*)() const>,
                  "CellCast needs a class with a descriptor of its own");
    return Cell && Cell->ClassType().InheritsFrom(T::StaticClass()) ? static_cast<T *>(Cell) : nullptr;
}

template <typename T>
const T *CellCast(const TCfgCell *Cell)
{
    return CellCast<T>(const_cast<TCfgCell *>(Cell));
}

// Root of a configuration. The families implement the device operations.
class TDevice : public TCfgCell {
public:
    TDevice();
    explicit TDevice(const QString &Name);

    static const TCellClass &StaticClass();
    const TCellClass &ClassType() const override { return StaticClass(); }

    // Makes a device of a registered class: constructs it and gives it the
    // family's defaults (InitDefaults). Abstract classes are refused.
    static std::unique_ptr<TDevice> Create(const TCellClass &Cls);
    static std::unique_ptr<TDevice> CreateNamed(const TCellClass &Cls, const QString &Name);

    void SetModified(bool Value) override;
    bool GetModified() const override;
    void SaveParams(TCfgParList &List) const override;
    void LoadParams(const TCfgParList &List) override;

    const QString &Text2() const { return FText2; }
    const QString &Text3() const { return FText3; }
    void SetText2(const QString &S) { FText2 = S; }
    void SetText3(const QString &S) { FText3 = S; }

    // The class function: the family's name for users.
    QString DeviceTypeName() const;

    virtual void InitDefaults() = 0;
    virtual void EESetData(const uint8_t *Image) = 0;
    virtual void EEGetData(uint8_t *Image) = 0;
    virtual uint16_t EESize() const = 0;
    virtual void EEWrite(int32_t Port, const TEEProgressEvent &OnProgress) = 0;
    virtual void EERead(int32_t Port, const TEEProgressEvent &OnProgress) = 0;

protected:
    QString FText2;
    QString FText3;
};

// Creates an element of a registered class as the loader does (Create
// constructor; a device also gets its defaults). Abstract classes are refused.
std::unique_ptr<TCfgCell> CreateCell(const TCellClass &Cls);

// Record form of a tree: ClassID:4, P:4, parameters:P, child nodes, 0:4.
void SaveTree(const TCfgCell *Cell, TMemBuffer &Buffer);
int32_t TreeSize(const TCfgCell *Cell);
int32_t ParamsSize(const TCfgCell *Cell);
// Reads the body of Cell's node (after its class ID) and builds its
// parameters and subtree.
void LoadTree(TCfgCell *Cell, TMemBuffer &Buffer);

// ---------------------------------------------------------------------------
// Device base file
//
// Layout (little-endian): "QCFF" (or "QCFB", a read-only library), version:2
// (4 is written; 3 is the older format, listed but never loaded), then one
// record per stored configuration: a 100-byte entry and the device's tree.
// Entry: Name[64] Text2[16] Text3[12] (NUL-terminated, zero-filled), Sum:2
// (data bytes modulo 65536), Size:4 (at most 65535), check:2 (sum of entry
// bytes 0..97).

class DevLibException : public Exception {
public:
    using Exception::Exception;
    DevLibException(const QString &Message, const QString &Reason) : Exception(Message), FReason(Reason) {}
    // Why the system refused, in its words (or that another program holds
    // the file), to be shown after the message; empty for a failure the
    // message says in full (a damaged or read-only base, a file that ended
    // before its size).
    const QString &Reason() const { return FReason; }

private:
    QString FReason;
};

// A read of the file failed inside its size (a bad disk, a network mount
// gone): the file itself may be whole and read again later. Its message is
// the one of any short read; while the directory is read, and during a
// change, it names the file, and the reason is the system's.
class DevLibReadException : public DevLibException {
public:
    using DevLibException::DevLibException;
};

// The entry a change or a load names is no longer in the file as listed:
// another window or program replaced or deleted it since the directory was
// read. Nothing was changed; the directory now lists the file as it is.
class DevLibChangedException : public DevLibException {
public:
    // "Конфигурация <Name> изменена или удалена другой программой".
    explicit DevLibChangedException(const QString &Name);
};

// One directory entry as shown to callers.
class TDevInfo {
public:
    QString Name;
    QString Text2;
    QString Text3;
};

class TIntDevInfo : public TDevInfo {
public:
    // Position of the record's data in the file, just after its entry.
    int64_t Offset = 0;
    uint16_t Size = 0;
    uint16_t Sum = 0;
};

// One open base file. The file is opened only inside an operation; after
// every rewrite the directory is that of the file written, so offsets are
// those on disk. Other windows and programs may change the same file: every
// change locks the file (an open-file-description lock, so two objects of one
// process exclude each other too), reads the directory afresh and applies
// itself to what the file holds then, finding the entry it was given by its
// name, size and sum. Readers take no lock: a writer replaces the file by a
// rename. The new file is a temporary file of that one change beside the
// base file, private until it has the base file's access. A base file path that is a symbolic link is followed: the
// file it names is rewritten (its temporary file beside it), and the link
// stays. A read that fails inside the file's size is an error, never its end.
// Where the file system keeps no locks, a change looks at the file once
// another writer's rename would have landed, and makes itself again where
// the file there (or no file) lacks its record, compared byte for byte.
class TDeviceLibrary {
public:
    // Reads the directory; a file that cannot be opened is an empty base.
    // A damaged directory raises.
    explicit TDeviceLibrary(const QString &FileName);
    ~TDeviceLibrary();
    TDeviceLibrary(const TDeviceLibrary &) = delete;
    TDeviceLibrary &operator=(const TDeviceLibrary &) = delete;

    int32_t Count() const;
    const TIntDevInfo &Items(int32_t Index) const;
    const QString &FileName() const { return FFileName; }
    // Set by a "QCFB" signature, and for an existing file that could not be
    // opened for writing when it was listed. Neither is ever rewritten; a
    // change asks the file itself, so one made writable since then saves.
    bool ReadOnly() const { return FReadOnly; }
    bool OldFormat() const { return FOldFormat; }

    // Builds a new device from record Index; the caller owns it. When the
    // file is no longer the one listed, the directory is read again and the
    // entry is looked up there (DevLibChangedException when it is gone).
    std::unique_ptr<TDevice> LoadDevice(int32_t Index);
    // Index >= 0 replaces that record, a negative Index appends; then the
    // file is rewritten. Replacing and deleting raise DevLibChangedException
    // when the file no longer holds the entry.
    void StoreDevice(int32_t Index, const TDevice &Device);
    void DeleteDevice(int32_t Index);

    // The file is no longer the one listed: the path names another file now,
    // or the listed one with another size or modification time (another
    // writer changed it). Also true while the directory could not be read
    // (a read error) and while the file is listed empty because it could not
    // be opened for writing: neither shows what the file holds. Looks, never
    // reads.
    bool FileChanged() const;
    // Reads the directory again, as the constructor does.
    void Refresh();

    // How long a change waits for another writer's lock before it gives up
    // with "Ошибка открытия файла" (10 s), and the reason that another
    // program holds the file.
    static int LockWaitMs();
    static void SetLockWaitMs(int Ms);

    // Told true when a change starts to wait for another writer's lock and
    // false when that wait is over (the lock taken or given up), before the
    // change goes on or raises.
    using TLockWaitEvent = std::function<void(bool Waiting)>;
    void SetOnLockWait(TLockWaitEvent Event) { FOnLockWait = std::move(Event); }

    // One try, without waiting, at the lock a change takes on an open file:
    // 0, or -1 with errno. A file system without locks answers ENOLCK,
    // EOPNOTSUPP or EINVAL, and the change then goes ahead unlocked.
    using TLockCall = std::function<int(int Fd)>;
    static int TryLockFile(int Fd);
    // Puts another call in the place of TryLockFile (none: TryLockFile
    // again); for tests that play such a file system or another holder.
    static void SetLockCall(TLockCall Call);

    // Every read of a base file (pread) and every copy of its records
    // (copy_file_range with the file's own offset left alone) go through
    // these; tests put failing ones in their place (none: the system's).
    using TReadCall = std::function<ssize_t(int Fd, void *Dest, size_t N, off_t Pos)>;
    static void SetReadCall(TReadCall Call);
    using TCopyCall = std::function<ssize_t(int In, int64_t *At, int Out, size_t N)>;
    static void SetCopyCall(TCopyCall Call);
    // Told when a change is about to put its result in place, after the
    // last look it takes at the base file before that step: Removing true
    // just before the base file is taken away (a delete of its last
    // record), false just before the new file is renamed over it. For
    // tests that let another program act at that moment (none: nothing).
    using TPutEvent = std::function<void(bool Removing)>;
    static void SetOnPut(TPutEvent Event);

    // A caption as an entry keeps it: in code page 1251, at most 63
    // characters, up to a NUL.
    static QString StoredName(const QString &Caption);
    // The first entry under which a device with this caption is stored
    // (compares the stored form, so long names find their own entry); -1 when
    // there is none.
    int32_t IndexOfCaption(const QString &Caption) const;

private:
    struct TChange;
    void ReadDirectory();
    void ReadDirectoryFrom(int Fd, int64_t FileSize);
    void Change(const TChange &C);
    // False only where the file system keeps no locks: another writer's
    // file stood in the base file's place when this change looked, before
    // its rename (or removal), or after it, when the file there lacks the
    // change. The change is then not in the file, and is to be made again
    // on the file there now.
    bool LockAndRewrite(const TChange &C, std::chrono::steady_clock::time_point Deadline);

    QString FFileName;
    bool FReadOnly = false;
    bool FOldFormat = false;
    // The file exists but could not be opened for writing when listed.
    bool FUnopened = false;
    // None only after a failed read of the directory.
    std::unique_ptr<std::vector<TIntDevInfo>> FDir;
    // Which file the directory was read from; "missing" is one too.
    TFileIdentity FIdentity;
    TLockWaitEvent FOnLockWait;
};
