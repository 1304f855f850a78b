// The scan log reader fed arbitrary files: the validity scan, then reading
// every telegram back as the log query does, with all its texts, and the
// query's closing check of the bytes read.
#include "common/tdatetime.h"
#include "fuzz/workfile.h"
#include "scanner/core/logger.h"
#include <cstddef>
#include <cstdint>

namespace {
const TFuzzWorkFile &WorkFile()
{
    static const TFuzzWorkFile File(QStringLiteral("fuzz.log"));
    return File;
}

void Exercise(const TTelegram &T)
{
    (void)T.GetContents();
    (void)T.HexDump();
    (void)T.GetMasterText();
    (void)T.GetClientText();
    (void)T.GetDirectionText();
    (void)T.GetDeviceType();
    (void)DateTimeToQt(T.Time());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    const TFuzzWorkFile &W = WorkFile();
    W.Write(Data, Size);
    TLogReader R(W.Path());
    // What the connected-log list shows.
    (void)DateTimeToQt(R.BeginTime());
    (void)DateTimeToQt(R.EndTime());
    (void)R.RecordCount();
    // A valid log reads back whole; an invalid one may be read until its
    // damage, and must raise there rather than misbehave.
    int32_t Read = 0;
    try {
        Exercise(*R.ReadFirst());
        ++Read;
        while (!R.Eof()) {
            Exercise(*R.ReadNext());
            ++Read;
        }
    } catch (const Exception &) {
        if (R.Valid())
            __builtin_trap(); // the scan accepted what reading refuses
    }
    if (R.Valid() && Read != R.RecordCount())
        __builtin_trap();
    // Read back untouched, a valid log is what its scan read: the check a
    // query ends with must not call it changed.
    if (R.Valid()) {
        try {
            R.CheckUnchanged();
        } catch (const Exception &) {
            __builtin_trap();
        }
    }
    return 0;
}
