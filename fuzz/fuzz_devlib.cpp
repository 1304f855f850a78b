// Arbitrary bytes as a device base file: read the directory, load every
// listed entry, store a loaded device back and delete the last entry (both
// rewrite the file through its ".bak" file).
#include "model/devlib.h"
#include "tests/support/libfamily.h"
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

namespace {



const QString &WorkFile()
{
    static QTemporaryDir Dir;
    static const QString Path = [] {
        if (!Dir.isValid())
            std::abort();
        // The test family the seeds are written in, and the real panels.
        RegisterLibFamily();
        RegisterModelClasses();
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
