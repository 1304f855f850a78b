// Decodes arbitrary 256-byte EEPROM images into devices of both
// expansion-unit families. What decodes must pack again, and the packed
// image must decode and pack to the same bytes.
#include "common/crc.h"
#include "model/kvr.h"
#include "model/lorin612.h"
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

using TImage = std::array<uint8_t, 256>;

std::unique_ptr<TCustomEUDevice> NewDevice(const TCellClass &Cls)
{
    std::unique_ptr<TDevice> D = TDevice::Create(Cls);
    return std::unique_ptr<TCustomEUDevice>(static_cast<TCustomEUDevice *>(D.release()));
}

// Everything that reads the decoded tree: captions, validation, lookups.
void Walk(TCustomEUDevice &D)
{
    try {
        D.Validate();
    } catch (const Exception &) {
    }
    (void)D.GetCaption();
    // Nothing here changes the tree: the counts are asked once.
    const int32_t Groups = D.GroupCount();
    for (int32_t g = 0; g < Groups; ++g) {
        TCustomEUGroup *G = D.Group(g);
        try {
            (void)G->GetCaption();
        } catch (const Exception &) {
        }
        try {
            (void)G->GetFreeZoneConnection();
        } catch (const Exception &) {
        }
        const int32_t Zones = G->ZoneCount();
        for (int32_t z = 0; z < Zones; ++z) {
            try {
                (void)G->Zone(z)->GetCaption();
            } catch (const Exception &) {
            }
        }
    }
}

void Check(const TCellClass &Cls, const TImage &Image)
{
    std::unique_ptr<TCustomEUDevice> D = NewDevice(Cls);
    try {
        D->EESetData(Image.data());
    } catch (const Exception &) {
        // Refused or reset: the device must still be whole.
        if (D->GroupCount() != 0 || D->TM() == nullptr)
            __builtin_trap();
        Walk(*D);
        return;
    }
    Walk(*D);
    TImage Packed;
    try {
        D->EEGetData(Packed.data());
    } catch (const ERangeError &) {
        return; // e.g. a Lorin612 image naming group 7
    }
    std::unique_ptr<TCustomEUDevice> Again = NewDevice(Cls);
    Again->EESetData(Packed.data()); // must not raise
    TImage Repacked;
    Again->EEGetData(Repacked.data());
    if (Repacked != Packed)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    TImage Image{};
    std::memcpy(Image.data(), Data, Size < Image.size() ? Size : Image.size());
    for (int Pass = 0; Pass < 2; ++Pass) {
        // As given (mostly a CRC refusal), then with a valid CRC.
        if (Pass == 1)
            Image[0] = Crc8(Image.data() + 1, 255);
        Check(TLorin612Device::StaticClass(), Image);
        Check(TKVRDevice::StaticClass(), Image);
    }
    return 0;
}
