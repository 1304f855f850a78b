#pragma once
// Builders for expansion-unit configurations in the tests.
#include "tests/support/testutil.h"
#include "model/deveu.h"
#include "model/kvr.h"
#include "model/lorin612.h"
#include <gtest/gtest.h>
#include <memory>

inline void RegisterEUFamilies()
{
    RegisterCustomEUClasses();
    RegisterLorin612Classes();
    RegisterKVRClasses();
}

template <typename D>
std::unique_ptr<D> NewEUDevice(const QString &Name = QString())
{
    std::unique_ptr<TDevice> Dev = TDevice::CreateNamed(D::StaticClass(), Name);
    return std::unique_ptr<D>(static_cast<D *>(Dev.release()));
}

inline std::unique_ptr<TLorin612Device> NewLorin612(const QString &Name = QString())
{
    return NewEUDevice<TLorin612Device>(Name);
}

inline std::unique_ptr<TKVRDevice> NewKVR(const QString &Name = QString())
{
    return NewEUDevice<TKVRDevice>(Name);
}

// A new group of the device's family, attached.
inline TCustomEUGroup *AddGroup(TCustomEUDevice &Dev, uint16_t Number, uint16_t ArmType = 0, uint16_t Indicator = 0,
                                uint16_t EntryDelay = 0, uint16_t ExitDelay = 0)
{
    std::unique_ptr<TCustomEUGroup> G = Dev.CreateGroup();
    G->SetNumber(Number);
    G->SetArmType(ArmType);
    G->SetIndicator(Indicator);
    G->SetEntryDelay(EntryDelay);
    G->SetExitDelay(ExitDelay);
    Dev.AddChild(G.get());
    return G.release();
}

// A new zone of the device's family, attached to G.
inline TCustomEUZone *AddZone(TCustomEUGroup &G, uint16_t Connection, uint16_t Type = 0, uint16_t Attribute = 0,
                              uint16_t RelayReaction = 3, const QString &Name = QString())
{
    std::unique_ptr<TCustomEUZone> Z = G.Device().CreateZone();
    Z->SetConnection(Connection);
    Z->SetType(Type);
    Z->SetAttribute(Attribute);
    Z->SetRelayReaction(RelayReaction);
    Z->SetName(Name);
    G.AddChild(Z.get());
    return Z.release();
}

inline uint16_t Conn(int Input, int SubInput)
{
    return MakeZoneConnection(Input, SubInput, false);
}

inline void PrintTo(const QString &S, std::ostream *Os)
{
    *Os << S.toStdString();
}
