#pragma once
// A small device family for the base-file tests, benchmark and fuzz target: a
// device (9001) whose default tree is one zone (9002), and an abstract
// family base (9003). The class descriptors are defined here, so include this
// header in one source file per program only.
#include "model/devlib.h"

class TLibZone : public TCfgCell {
    LORIN_CELL_CLASS
public:
    TLibZone() { SetHidden(false); }
    uint8_t Mode = 0;
    void SaveParams(TCfgParList &List) const override
    {
        TCfgCell::SaveParams(List);
        List.push_back(TCfgPar::CreateByte(Mode, 20));
    }
    void LoadParams(const TCfgParList &List) override
    {
        Mode = TakePar(List, 20).AsByte();
        TCfgCell::LoadParams(List);
    }
    void Validate() override {}
};

class TLibDevice : public TDevice {
    LORIN_CELL_CLASS
public:
    TLibDevice() { SetHidden(false); }
    int32_t Value = 0;
    QString Note;
    void InitDefaults() override
    {
        ClearChildren();
        auto *Z = new TLibZone;
        Z->SetName(QStringLiteral("default"));
        AddChild(Z);
    }
    void SaveParams(TCfgParList &List) const override
    {
        TDevice::SaveParams(List);
        List.push_back(TCfgPar::CreateInt(Value, 10));
        List.push_back(TCfgPar::CreateStr(Note, 11));
    }
    void LoadParams(const TCfgParList &List) override
    {
        Value = TakePar(List, 10).AsInt();
        Note = TakePar(List, 11).AsStr();
        TDevice::LoadParams(List);
    }
    void Validate() override {}
    // The base file never touches a panel.
    void EESetData(const uint8_t *) override { throw Exception(QStringLiteral("no image")); }
    void EEGetData(uint8_t *) override { throw Exception(QStringLiteral("no image")); }
    uint16_t EESize() const override { return 256; }
    void EEWrite(int32_t, const TEEProgressEvent &) override { throw Exception(QStringLiteral("no panel")); }
    void EERead(int32_t, const TEEProgressEvent &) override { throw Exception(QStringLiteral("no panel")); }
};

class TLibAbstract : public TDevice {
    LORIN_CELL_CLASS
};

LORIN_DEFINE_CELL_CLASS(TLibZone, 9002, TCfgCell)
LORIN_DEFINE_DEVICE_CLASS(TLibDevice, 9001, TDevice, QString::fromUtf8("ППК Тест"))
LORIN_DEFINE_ABSTRACT_DEVICE_CLASS(TLibAbstract, 9003, TDevice)

inline void RegisterLibFamily()
{
    RegisterCellClass(TLibZone::StaticClass());
    RegisterCellClass(TLibDevice::StaticClass());
    RegisterCellClass(TLibAbstract::StaticClass());
}
