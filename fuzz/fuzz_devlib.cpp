// Arbitrary bytes as a device base file: read the directory, load every
// listed entry, store a loaded device back and delete the last entry (both
// rewrite the file through its ".bak" file).
#include "model/devlib.h"
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

namespace {

// A device family of the target's own (9001 with zones 9002, 9003 an
// abstract base), so that records can load all the way.
class TFuzzZone : public TCfgCell {
    LORIN_CELL_CLASS
public:
    TFuzzZone() { SetHidden(false); }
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

class TFuzzDevice : public TDevice {
    LORIN_CELL_CLASS
public:
    TFuzzDevice() { SetHidden(false); }
    int32_t Value = 0;
    QString Note;
    void InitDefaults() override
    {
        ClearChildren();
        AddChild(new TFuzzZone);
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
    void EESetData(const uint8_t *) override { throw Exception(QStringLiteral("no image")); }
    void EEGetData(uint8_t *) override { throw Exception(QStringLiteral("no image")); }
    uint16_t EESize() const override { return 256; }
    void EEWrite(int32_t, const TEEProgressEvent &) override { throw Exception(QStringLiteral("no panel")); }
    void EERead(int32_t, const TEEProgressEvent &) override { throw Exception(QStringLiteral("no panel")); }
};

class TFuzzAbstract : public TDevice {
    LORIN_CELL_CLASS
};

LORIN_DEFINE_CELL_CLASS(TFuzzZone, 9002, TCfgCell)
LORIN_DEFINE_DEVICE_CLASS(TFuzzDevice, 9001, TDevice, QStringLiteral("Fuzz"))
LORIN_DEFINE_ABSTRACT_DEVICE_CLASS(TFuzzAbstract, 9003, TDevice)

const QString &WorkFile()
{
    static QTemporaryDir Dir;
    static const QString Path = [] {
        if (!Dir.isValid())
            std::abort();
        RegisterCellClass(TFuzzZone::StaticClass());
        RegisterCellClass(TFuzzDevice::StaticClass());
        RegisterCellClass(TFuzzAbstract::StaticClass());
        return Dir.filePath(QStringLiteral("fuzz.qcf"));
    }();
    return Path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    const QString &P = WorkFile();
    if (Size > (1u << 20))
        return 0;
    {
        QFile F(P);
        if (!F.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            F.write(reinterpret_cast<const char *>(Data), qint64(Size)) != qint64(Size))
            std::abort();
    }
    try {
        TDeviceLibrary Lib(P);
        std::unique_ptr<TDevice> Loaded;
        int32_t LoadedIndex = -1;
        for (int32_t I = 0; I < Lib.Count(); ++I) {
            try {
                const TIntDevInfo &E = Lib.Items(I);
                (void)E.Name.size();
                Loaded = Lib.LoadDevice(I);
                LoadedIndex = I;
            } catch (const Exception &) {
            }
        }
        if (Loaded) {
            try {
                Lib.StoreDevice(LoadedIndex, *Loaded);
            } catch (const Exception &) {
            }
        }
        if (Lib.Count() > 0) {
            try {
                Lib.DeleteDevice(Lib.Count() - 1);
            } catch (const Exception &) {
            }
        }
    } catch (const Exception &) {
    }
    return 0;
}
