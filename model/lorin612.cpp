// The Lorin6-12 family of the expansion-unit panels.
#include "model/lorin612.h"

// Defines the four cell classes of the family with the numbers 114 to 117 and their base classes;
// the device class also carries its display name.
LORIN_DEFINE_CELL_CLASS(TLorin612Zone, 114, TCustomEUZone)
LORIN_DEFINE_CELL_CLASS(TLorin612Group, 115, TCustomEUGroup)
LORIN_DEFINE_CELL_CLASS(TLorin612TM, 116, TCustomEUTM)
LORIN_DEFINE_DEVICE_CLASS(TLorin612Device, 117, TCustomEUDevice, QStringLiteral("ППК Лорин6-12"))

QString TLorin612Zone::GetCaption() const
{
    // With an expansion unit on input In the caption names input and sub-input, both one-based: In
    // 2 with sub-input 0 gives "Вход Z3.1". Without a unit, inputs 0..5 read Z1..Z6, and any
    // higher input reads S, so input 6 gives S1 and input 7 gives S2.
    const int32_t In = InputOf();
    QString S;
    if (Device().GetEUPresent(In))
        S = QStringLiteral("Вход Z%1.%2").arg(In + 1).arg(SubInputOf() + 1);
    else if (In <= 5)
        S = QStringLiteral("Вход Z%1.").arg(In + 1);
    else
        S = QStringLiteral("Вход S%1.").arg(In - 5);
    return S + CaptionTail();
}

void TLorin612Group::AddChild(TCfgCell *Cell)
{
    // Only zones of this family may join a group; any other cell raises before the base class sees
    // it.
    if (!CellCast<TLorin612Zone>(Cell))
        throw Exception(QStringLiteral("TLorin612Group.AddChild: Can add only TLorin612Zones"));
    TCustomEUGroup::AddChild(Cell);
}

void TLorin612Group::RemoveChild(TCfgCell *Cell)
{
    if (!CellCast<TLorin612Zone>(Cell))
        throw Exception(QStringLiteral("TLorin612Group.RemoveChild: Can remove only TLorin612Zones"));
    TCustomEUGroup::RemoveChild(Cell);
}

uint16_t TLorin612Group::GetFreeZoneConnection()
{
    if (!Parent())
        Device(); // raises: the group belongs to no device
    // The parent must be a TLorin612Device; a parent of another class raises.
    auto *Dev = CellCast<TLorin612Device>(Parent());
    if (!Dev)
        throw Exception(QStringLiteral("Invalid class typecast"));
    uint16_t C = 0;
    // Connections are tried in a fixed order: a free main connection first, then S1 (0600h) if no
    // zone holds it, then S2 (0700h); with all of them taken, NoFreeZone is raised.
    if (FindFreeMainConnection(*Dev, C))
        return C;
    if (!Dev->ZoneByConnection(Lorin612S1Connection))
        return Lorin612S1Connection;
    if (!Dev->ZoneByConnection(Lorin612S2Connection))
        return Lorin612S2Connection;
    throw NoFreeZone();
}

TLorin612Device::TLorin612Device()
{
    // Bits 0..5 are set, one for each of the six inputs.
    FEUPresentMask = 0x3F;
}

void TLorin612Device::AddChild(TCfgCell *Cell)
{
    // A device holds only groups and key tables of this family; anything else raises.
    if (!CellCast<TLorin612Group>(Cell) && !CellCast<TLorin612TM>(Cell))
        throw Exception(QStringLiteral("TLorin612Device.AddChild: Operates only TLorin612Group or TLorin612TM"));
    TCustomEUDevice::AddChild(Cell);
}

void TLorin612Device::RemoveChild(TCfgCell *Cell)
{
    if (!CellCast<TLorin612Group>(Cell) && !CellCast<TLorin612TM>(Cell))
        throw Exception(QStringLiteral("TLorin612Device.RemoveChild: Operates only TLorin612Group or TLorin612TM"));
    TCustomEUDevice::RemoveChild(Cell);
}

void TLorin612Device::InitDefaults()
{
    // The unique_ptr owns the key table until AddChild returns, so a throwing AddChild frees it;
    // release hands it to the device only after success.
    auto T = std::make_unique<TLorin612TM>();
    AddChild(T.get());
    T.release();
}

std::unique_ptr<TCustomEUGroup> TLorin612Device::CreateGroup() const
{
    // Returns this family's group type, the only group type AddChild above accepts.
    return std::make_unique<TLorin612Group>();
}

std::unique_ptr<TCustomEUZone> TLorin612Device::CreateZone() const
{
    // Returns this family's zone type, the only zone type a TLorin612Group accepts.
    return std::make_unique<TLorin612Zone>();
}

void RegisterLorin612Classes()
{
    // Zone, group, key table, then device.
    RegisterCellClass(TLorin612Zone::StaticClass());
    RegisterCellClass(TLorin612Group::StaticClass());
    RegisterCellClass(TLorin612TM::StaticClass());
    RegisterCellClass(TLorin612Device::StaticClass());
}
