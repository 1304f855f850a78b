// Arbitrary bytes as a device base file: read the directory, load every
// listed entry, store a loaded device back and delete the last entry (both
// rewrite the file through its ".bak" file).
#include "fuzz/workfile.h"
#include "model/devlib.h"
#include "tests/support/libfamily.h"

namespace {

const TFuzzWorkFile &WorkFile()
{
    static const bool Registered = [] {
        // The test family the seeds are written in, and the real panels.
        RegisterLibFamily();
        RegisterModelClasses();
        return true;
    }();
    (void)Registered;
    static const TFuzzWorkFile File(QStringLiteral("fuzz.qcf"));
    return File;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    const TFuzzWorkFile &W = WorkFile();
    const QString &P = W.Path();
    if (Size > (1u << 20))
        return 0;
    W.Write(Data, Size);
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
