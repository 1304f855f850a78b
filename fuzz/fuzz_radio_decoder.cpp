// The receive path fed arbitrary receiver bytes: every telegram it builds is
// asked for all its texts. The same bytes are also taken as the bytes of a
// stored telegram of either frame class, as a damaged scan log may give them.
#include "scanner/core/bitdec.h"
#include "scanner/core/telegram.h"
#include <cstddef>
#include <cstdint>

namespace {
void Exercise(const TTelegram &T)
{
    // GetContents covers the choice of decoder and the hex dump; the three
    // panel decoders are asked directly as well, whatever the panel type.
    (void)T.GetContents();
    (void)T.CommandsText();
    (void)T.PLXEventText();
    (void)T.Lorin6EventText();
    (void)T.ROVAEventText();
    (void)T.GetMasterText();
    (void)T.GetClientText();
    (void)T.GetDirectionText();
    (void)T.GetDeviceType();
    (void)T.GetTypeName();
    for (int32_t I = 0; I < T.Count(); ++I) {
        (void)T.GetFieldName(I);
        (void)T.GetDataText(I);
        (void)T.GetValidText(I);
    }
}
// One receive path for the whole run, wired once; Start resets it for each
// input.
TReceivePath &ReceivePath()
{
    static TReceivePath Rx;
    static const bool Wired = [] {
        Rx.OnTelegram = [](std::unique_ptr<TTelegram> T) { Exercise(*T); };
        Rx.OnStatusLine = [](const QString &) {};
        return true;
    }();
    (void)Wired;
    return Rx;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    TReceivePath &Rx = ReceivePath();
    Rx.Start();
    // Two batches, split where the first byte says, so that frames also
    // cross the boundary between two reads.
    const size_t Split = Size ? Data[0] % (Size + 1) : 0;
    Rx.Receive(reinterpret_cast<const char *>(Data), qsizetype(Split));
    Rx.Receive(reinterpret_cast<const char *>(Data) + Split, qsizetype(Size - Split));
    Rx.Stop();

    if (Size >= 1) {
        TScanSampleArray S{};
        const int32_t N = int32_t(Size < size_t(kMaxTelegramSamples) ? Size : size_t(kMaxTelegramSamples));
        for (int32_t I = 0; I < N; ++I)
            S[size_t(I)] = TScanSample{Data[I], uint8_t(Data[I] & 1)};
        Exercise(*TVLNXTlg::CreateFromSamples(S, N));
        Exercise(*TKAVOTlg::CreateFromSamples(S, N));
    }
    return 0;
}
