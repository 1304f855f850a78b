// The configuration element tree and its record form.
#include "common/checked.h"
#include "model/devlib.h"
#include <algorithm>

namespace {
QString BadPosition()
{
    return QString::fromUtf8("Ошибка : Позииционирование за границы буфера");
}

// The children a list makes room for when it gets its first one: a group's
// zones or a device's groups mostly fit.
constexpr size_t kFirstChildRoom = 8;

// Real trees are four levels deep; a deeper one comes from a damaged file and
// would only exhaust the stack.
constexpr int kMaxTreeDepth = 32;

// ReadInt and WriteInt each check that four bytes are left before touching memory, then advance by
// four.
int32_t ReadInt(TMemBuffer &Buffer)
{
    if (Buffer.Remaining() < 4)
        throw MemBufferException(BadPosition());
    const int32_t V = PeekInt(Buffer.Ptr());
    Buffer.Skip(4);
    return V;
}

void WriteInt(TMemBuffer &Buffer, int32_t V)
{
    if (Buffer.Remaining() < 4)
        throw MemBufferException(BadPosition());
    PokeInt(Buffer.Ptr(), V);
    Buffer.Skip(4);
}
} // namespace

const TCellClass &TCfgCell::StaticClass()
{
    // ID 1 with no parent class; TDevice's class below names this one as its parent.
    static const TCellClass C{"TCfgCell", 1, nullptr, {}, {}};
    return C;
}

const TCellClass &TDevice::StaticClass()
{
    static const TCellClass C{"TDevice", 2, &TCfgCell::StaticClass(), {}, {}};
    return C;
}

TCfgCell::TCfgCell() = default;

TCfgCell::TCfgCell(const QString &Name) : FName(Name), FHidden(false) {}

TCfgCell::~TCfgCell()
{
    ClearChildren();
}

// A cell keeps no flag of its own: it forwards the call up to its parent, and a detached cell
// drops it. TDevice overrides both halves to store the flag, so a device at the root holds it for
// its whole tree.
void TCfgCell::SetModified(bool Value)
{
    if (FParent)
        FParent->SetModified(Value);
}

bool TCfgCell::GetModified() const
{
    // A detached cell reports its own FModified, which this class's SetModified never changes.
    return FParent ? FParent->GetModified() : FModified;
}

QString TCfgCell::GetCaption() const
{
    return FName;
}

void TCfgCell::SaveParams(TCfgParList &List) const
{
    // The name is parameter 1, and LoadParams reads it back under the same ID.
    List.push_back(TCfgPar::CreateStr(FName, 1));
}

void TCfgCell::LoadParams(const TCfgParList &List)
{
    // TakePar raises when parameter 1 is missing from the list.
    FName = TakePar(List, 1).AsStr();
}

void TCfgCell::AddChild(TCfgCell *Cell)
{
    // All checks run before any change, so a refused cell leaves both cells as they were. Once
    // added, the parent owns the cell and its destructor deletes it through ClearChildren.
    if (!Cell)
        throw Exception(QStringLiteral("TCfgCell.AddChild: no cell"));
    if (IndexOfChild(Cell) >= 0)
        throw Exception(QStringLiteral("cell is already in list"));
    // One owner only: an element that hangs below another parent is refused.
    if (Cell->FParent)
        throw Exception(QStringLiteral("TCfgCell.AddChild: cell already has a parent"));
    if (Cell == this)
        throw Exception(QStringLiteral("TCfgCell.AddChild: cell cannot be its own child"));
    // Room for a few children at once: a list grown one by one would be
    // moved several times while an image or a file is decoded.
    if (FChildren.capacity() == 0)
        FChildren.reserve(kFirstChildRoom);
    FChildren.push_back(Cell);
    Cell->FParent = this;
}

void TCfgCell::RemoveChild(TCfgCell *Cell)
{
    const int32_t I = IndexOfChild(Cell);
    if (I < 0)
        throw Exception(QStringLiteral("no such cell in list"));
    // The cell is detached but not deleted; ownership returns to the caller.
    Cell->FParent = nullptr;
    FChildren.erase(FChildren.begin() + I);
}

void TCfgCell::Validate()
{
    // Every cell fails here; only an override gives a class a check that can pass.
    throw Exception(QStringLiteral("Abstract Error"));
}

TCfgCell *TCfgCell::Child(int32_t Index) const
{
    if (Index < 0 || Index >= ChildCount())
        throw EListError::IndexOutOfBounds(Index);
    return FChildren[size_t(Index)];
}

void TCfgCell::SetName(const QString &S)
{
    SetMarked(FName, S);
}

void TCfgCell::ClearChildren()
{
    // The list is emptied before any child is deleted, so while children are being destroyed this
    // cell's list holds none of them. Each child's destructor clears its own subtree in turn.
    std::vector<TCfgCell *> Old;
    Old.swap(FChildren);
    for (TCfgCell *C : Old) {
        C->FParent = nullptr;
        delete C;
    }
    // The list's storage serves the children to come (a decoder clears the
    // tree and builds it again).
    if (FChildren.empty()) {
        // The emptied storage is handed back only when no child was added meanwhile; otherwise the
        // new list stays and the old storage is freed.
        Old.clear();
        FChildren.swap(Old);
    }
}

int32_t TCfgCell::IndexOfChild(const TCfgCell *Cell) const
{
    // Linear search by pointer; returns -1 when the cell is absent.
    const auto It = std::find(FChildren.begin(), FChildren.end(), Cell);
    return It == FChildren.end() ? -1 : int32_t(It - FChildren.begin());
}

TCfgPar *TCfgCell::FindPar(const TCfgParList &List, uint16_t ID)
{
    // When a list holds duplicate IDs the first match wins; nullptr when there is none.
    for (const auto &P : List)
        if (P->ID() == ID)
            return P.get();
    return nullptr;
}

TCfgPar &TCfgCell::TakePar(const TCfgParList &List, uint16_t ID)
{
    TCfgPar *P = FindPar(List, ID);
    if (!P)
        throw Exception(QStringLiteral("TCfgCell.TakePar: parameter %1 not found").arg(ID));
    return *P;
}

// ---------------------------------------------------------------------------

TDevice::TDevice() = default;

TDevice::TDevice(const QString &Name) : TCfgCell(Name) {}

std::unique_ptr<TDevice> TDevice::Create(const TCellClass &Cls)
{
    // IsDevice is what makes the static_cast below valid, and a class without a factory cannot be
    // built.
    if (!Cls.IsDevice() || !Cls.Factory)
        throw Exception(QStringLiteral("TDevice.Create: %1 is not a device class").arg(QLatin1String(Cls.Name)));
    std::unique_ptr<TDevice> D(static_cast<TDevice *>(Cls.Factory()));
    D->InitDefaults();
    return D;
}

std::unique_ptr<TDevice> TDevice::CreateNamed(const TCellClass &Cls, const QString &Name)
{
    if (!Cls.IsDevice() || !Cls.Factory)
        throw Exception(QStringLiteral("TDevice.Create: %1 is not a device class").arg(QLatin1String(Cls.Name)));
    std::unique_ptr<TDevice> D(static_cast<TDevice *>(Cls.Factory()));
    // The name is set before InitDefaults, so the defaults are built on an already named device.
    D->FName = Name;
    D->FHidden = false;
    D->InitDefaults();
    return D;
}

void TDevice::SetModified(bool Value)
{
    // The device stores the flag itself, which ends the forwarding chain of TCfgCell::SetModified.
    FModified = Value;
}

bool TDevice::GetModified() const
{
    return FModified;
}

void TDevice::SaveParams(TCfgParList &List) const
{
    TCfgCell::SaveParams(List);
    // Parameters 3 and 4 follow the name. LoadParams looks each one up by ID, so their order in
    // the list does not matter.
    List.push_back(TCfgPar::CreateStr(FText2, 3));
    List.push_back(TCfgPar::CreateStr(FText3, 4));
}

void TDevice::LoadParams(const TCfgParList &List)
{
    FText2 = TakePar(List, 3).AsStr();
    FText3 = TakePar(List, 4).AsStr();
    TCfgCell::LoadParams(List);
}

QString TDevice::DeviceTypeName() const
{
    const TCellClass &C = ClassType();
    // Empty when the class has no type-name callback.
    return C.DeviceTypeName ? C.DeviceTypeName() : QString();
}

std::unique_ptr<TCfgCell> CreateCell(const TCellClass &Cls)
{
    if (!Cls.Factory)
        throw Exception(QStringLiteral("TCfgCell.LoadTree: class %1 cannot be created").arg(Cls.ClassID));
    std::unique_ptr<TCfgCell> C(Cls.Factory());
    // Devices get their defaults here just as they do through TDevice::Create.
    if (Cls.IsDevice())
        static_cast<TDevice *>(C.get())->InitDefaults();
    return C;
}

// ---------------------------------------------------------------------------
// Record form

int32_t ParamsSize(const TCfgCell *Cell)
{
    TCfgParList List;
    Cell->SaveParams(List);
    // Adds each parameter's stream size through CheckedAdd.
    int32_t Size = 0;
    for (const auto &P : List)
        Size = CheckedAdd(Size, P->StreamSize());
    return Size;
}

int32_t TreeSize(const TCfgCell *Cell)
{
    // Twelve bytes of framing per cell, as SaveTree writes them: class ID, parameter length, and
    // the zero that ends the child list. A cell with 20 parameter bytes and one childless child
    // with 15 gives 32 + 27 = 59.
    int32_t Size = CheckedAdd(ParamsSize(Cell), 12);
    for (const TCfgCell *C : Cell->Children())
        Size = CheckedAdd(Size, TreeSize(C));
    return Size;
}

void SaveTree(const TCfgCell *Cell, TMemBuffer &Buffer)
{
    TCfgParList List;
    Cell->SaveParams(List);
    int32_t P = 0;
    for (const auto &Par : List)
        P = CheckedAdd(P, Par->StreamSize());
    // A record is the class ID, the parameter byte count, the parameters, each child's record,
    // then a zero. The count tells LoadTreeAt where the parameters end.
    WriteInt(Buffer, Cell->ClassID());
    WriteInt(Buffer, P);
    for (const auto &Par : List)
        Par->WriteTo(Buffer);
    for (const TCfgCell *C : Cell->Children())
        SaveTree(C, Buffer);
    // The zero stands where the next child's class ID would be, so ID 0 cannot name a class.
    WriteInt(Buffer, 0);
}

void LoadTreeAt(TCfgCell *Cell, TMemBuffer &Buffer, int Depth)
{
    // The root is depth 0, so a record at depth 33 is refused.
    if (Depth > kMaxTreeDepth)
        throw Exception(QStringLiteral("TCfgCell.LoadTree: tree too deep"));
    // Reading starts at the parameter count. The class ID before it has already been read, either
    // by the caller or, for a child record, by the loop below.
    const int32_t P = ReadInt(Buffer);
    if (P < 0 || P > Buffer.Remaining())
        throw MemBufferException(BadPosition());
    const int32_t End = Buffer.Position() + P;
    {
        TCfgParList List;
        // A parameter that runs past the end still counts; reading goes on
        // from where it ended.
        while (Buffer.Position() < End)
            List.push_back(TCfgPar::CreateFromBuffer(Buffer));
        // Called inside the block so the list is freed before the children are read.
        Cell->LoadParams(List);
    }
    for (int32_t ID = ReadInt(Buffer); ID != 0; ID = ReadInt(Buffer)) {
        const TCellClass *Cls = FindClassByID(ID);
        if (!Cls || !Cls->Factory)
            throw Exception(QStringLiteral("TCfgCell.LoadTree: unknown class %1").arg(ID));
        std::unique_ptr<TCfgCell> Child = CreateCell(*Cls);
        // Loading bypasses the family's AddChild rules and limits.
        Child->FParent = Cell;
        // The child is attached before release and before its own record is read. If push_back
        // throws, the unique_ptr still holds the child; if the nested load throws, this cell owns
        // it and frees it with the tree.
        Cell->FChildren.push_back(Child.get());
        TCfgCell *Raw = Child.release();
        LoadTreeAt(Raw, Buffer, Depth + 1);
    }
}

void LoadTree(TCfgCell *Cell, TMemBuffer &Buffer)
{
    LoadTreeAt(Cell, Buffer, 0);
}
