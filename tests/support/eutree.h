#pragma once
// Builders of expansion-unit configurations for the tests of every layer: a
// device of a family, groups and zones of its family attached through the
// family's own AddChild, and the Kavora field that only files and images set.
// Header only: the test support library does not link the model.
#include "model/deveu.h"
#include "model/kvr.h"
#include <QString>
#include <memory>

// A new device of class D with its family's defaults, named Name.
template <typename D>
std::unique_ptr<D> NewDeviceOf(const QString &Name = QString())
{
    std::unique_ptr<TDevice> Dev = TDevice::CreateNamed(D::StaticClass(), Name);
    return std::unique_ptr<D>(static_cast<D *>(Dev.release()));
}

// Gives G the fields and attaches it to Dev. G is made by the caller: the
// family's own group, or one of another class a test needs.
inline TCustomEUGroup *AddEUGroup(TCustomEUDevice &Dev, std::unique_ptr<TCustomEUGroup> G, uint16_t Number,
                                  uint16_t ArmType = 0, uint16_t Indicator = 0, uint16_t EntryDelay = 0,
                                  uint16_t ExitDelay = 0, const QString &Name = QString())
{
    G->SetNumber(Number);
    G->SetArmType(ArmType);
    G->SetIndicator(Indicator);
    G->SetEntryDelay(EntryDelay);
    G->SetExitDelay(ExitDelay);
    G->SetName(Name);
    Dev.AddChild(G.get());
    return G.release();
}

// A new group of the device's family, attached to Dev.
inline TCustomEUGroup *AddEUGroup(TCustomEUDevice &Dev, uint16_t Number, uint16_t ArmType = 0, uint16_t Indicator = 0,
                                  uint16_t EntryDelay = 0, uint16_t ExitDelay = 0, const QString &Name = QString())
{
    return AddEUGroup(Dev, Dev.CreateGroup(), Number, ArmType, Indicator, EntryDelay, ExitDelay, Name);
}

// Gives Z the fields and attaches it to G (which must belong to a device). Z
// is made by the caller, as G above. RelayReaction 3 is a new zone's own
// default.
inline TCustomEUZone *AddEUZone(TCustomEUGroup &G, std::unique_ptr<TCustomEUZone> Z, uint16_t Connection,
                                uint16_t Type = 0, uint16_t Attribute = 0, uint16_t RelayReaction = 3,
                                const QString &Name = QString())
{
    Z->SetConnection(Connection);
    Z->SetType(Type);
    Z->SetAttribute(Attribute);
    Z->SetRelayReaction(RelayReaction);
    Z->SetName(Name);
    G.AddChild(Z.get());
    return Z.release();
}

// A new zone of the device's family, attached to G.
inline TCustomEUZone *AddEUZone(TCustomEUGroup &G, uint16_t Connection, uint16_t Type = 0, uint16_t Attribute = 0,
                                uint16_t RelayReaction = 3, const QString &Name = QString())
{
    return AddEUZone(G, G.Device().CreateZone(), Connection, Type, Attribute, RelayReaction, Name);
}

// The Kavora zone informativity has no setter: it is given as a stored record
// gives it, through the device's own parameters.
inline void LoadKVRInformativity(TKVRDevice &Dev, uint16_t Value)
{
    TCfgParList L;
    Dev.SaveParams(L);
    for (auto &P : L)
        if (P->ID() == 1400)
            P = TCfgPar::CreateWord(Value, 1400);
    Dev.LoadParams(L);
}
