#pragma once
// The 6-input expansion-unit panel "ППК Лорин6-12": inputs Z1..Z6, each able
// to carry an expansion unit, and the two further inputs S1 and S2.
#include "model/deveu.h"

// S1 and S2: inputs 6 and 7, sub-input 0.
constexpr uint16_t Lorin612S1Connection = 0x0600;
constexpr uint16_t Lorin612S2Connection = 0x0700;

class TLorin612Zone : public TCustomEUZone {
    LORIN_CELL_CLASS
public:
    // No blank after the sub-input, and S1/S2 for the inputs 6 and 7.
    QString GetCaption() const override;
};

class TLorin612Group : public TCustomEUGroup {
    LORIN_CELL_CLASS
public:
    void AddChild(TCfgCell *Cell) override;
    void RemoveChild(TCfgCell *Cell) override;
    // After the main inputs: S1, then S2.
    uint16_t GetFreeZoneConnection() override;
};

class TLorin612TM : public TCustomEUTM {
    LORIN_CELL_CLASS
public:
    int32_t MaxKeys() const override { return 24; }
};

class TLorin612Device : public TCustomEUDevice {
    LORIN_CELL_CLASS
public:
    // Units on all six inputs.
    TLorin612Device();

    void AddChild(TCfgCell *Cell) override;
    void RemoveChild(TCfgCell *Cell) override;
    void InitDefaults() override;

    int32_t MaxZoneCount() const override { return EUCount() + 3 * EUPresentCount() + 2; }
    int32_t AvailableGroupCount() const override { return EUPresentCount(); }
    int32_t MaxInputCount() const override { return EUCount() * 4 + 2; }
    int32_t MaxGroupCount() const override { return EUCount(); }
    int32_t EUCount() const override { return 6; }
    std::unique_ptr<TCustomEUGroup> CreateGroup() const override;
    std::unique_ptr<TCustomEUZone> CreateZone() const override;
};

// Registers TLorin612Zone, TLorin612Group, TLorin612TM, TLorin612Device, in
// this order. Idempotent.
void RegisterLorin612Classes();
