#include "scanner/core/bitdec.h"

namespace {
constexpr uint8_t kStartVLNX = 0xF8;
constexpr uint8_t kStartKAVO = 0xF9;
constexpr int32_t kKAVOLength = 6;
// Bytes of a variable-length frame up to its length byte.
constexpr int32_t kVLNXHeader = 5;
} // namespace

TRadioDecoder::TRadioDecoder(TBitQueue &Queue) : FQueue(Queue) {}

void TRadioDecoder::Reset()
{
    FShift = 0;
    FBits = 0;
    FFrameCount = 0;
    FFrameLen = 0;
    FStopFlag = false;
}

void TRadioDecoder::Stop()
{
    FStopFlag = true;
    FFrameCount = 0;
    FFrameLen = 0;
}

void TRadioDecoder::Run()
{
    TScanSample S;
    // One call per sample: whether there is one and the sample itself.
    while (!FStopFlag && FQueue.TryGet(S)) {
        if (S.Invalid) {
            // Restarts the byte being assembled (or the search window).
            FShift = 0;
            FBits = 0;
            continue;
        }
        FShift = uint8_t((FShift << 1) | S.Data);
        if (FBits < 8)
            ++FBits;
        if (FBits < 8)
            continue;
        if (FFrameCount == 0) {
            // Searching: the window slides by one sample until it shows a
            // start byte made of eight valid samples.
            if (FShift == kStartVLNX || FShift == kStartKAVO) {
                FFrame[0] = MakeSample(FShift, 0);
                FFrameCount = 1;
                FFrameLen = FShift == kStartKAVO ? kKAVOLength : kVLNXHeader;
                FBits = 0;
            }
            continue;
        }
        FFrame[size_t(FFrameCount++)] = MakeSample(FShift, 0);
        FBits = 0;
        if (FFrameCount == kVLNXHeader && FFrame[0].Data == kStartVLNX)
            FFrameLen = FShift + kVLNXHeader + 1;
        if (FFrameCount == FFrameLen)
            FrameDone();
    }
}

void TRadioDecoder::FrameDone()
{
    const int32_t N = FFrameLen;
    const bool VLNX = FFrame[0].Data == kStartVLNX;
    // The next search starts from eight new valid samples (FBits is 0).
    FFrameCount = 0;
    FFrameLen = 0;
    try {
        std::unique_ptr<TTelegram> T;
        try {
            if (VLNX)
                T = TVLNXTlg::CreateFromSamples(FFrame, N);
            else
                T = TKAVOTlg::CreateFromSamples(FFrame, N);
        } catch (const EInvalidBitException &) {
            return;
        }
        if (OnTelegram)
            OnTelegram(std::move(T));
    } catch (...) {
        // Decoding stays stopped until the next scan start.
        FStopFlag = true;
        throw;
    }
}

// --- receive path ---

TReceivePath::TReceivePath() : FQueue(kQueueBytes), FDecoder(FQueue)
{
    FDecoder.OnTelegram = [this](std::unique_ptr<TTelegram> T) {
        if (OnTelegram)
            OnTelegram(std::move(T));
    };
}

QString TReceivePath::SequenceFaultText()
{
    return QStringLiteral("Нарушена последовательность данных от ППК ");
}

void TReceivePath::Start()
{
    FLastRxByte = 0;
    FRxSynced = false;
    FQueue.Clear();
    FDecoder.Reset();
}

void TReceivePath::Stop()
{
    FDecoder.Stop();
}

void TReceivePath::AddStatusLine(const QString &Text)
{
    if (OnStatusLine)
        OnStatusLine(Text);
}

void TReceivePath::Receive(const char *Data, qsizetype Len)
{
    for (qsizetype I = 0; I < Len; ++I) {
        const uint8_t B = uint8_t(Data[I]);
        // The receiver toggles bit 7 from byte to byte; once it has toggled,
        // every byte that repeats it means lost or doubled data.
        if ((FLastRxByte ^ B) & 0x80)
            FRxSynced = true;
        else if (FRxSynced)
            AddStatusLine(SequenceFaultText());
        FLastRxByte = B;
        if (FQueue.FreeSpace() < 2 && !FDecoder.Stopped())
            FDecoder.Run();
        FQueue.Put(MakeSample((B >> 4) & 1, (B >> 5) & 1));
        FQueue.Put(MakeSample(B & 1, (B >> 1) & 1));
    }
    FDecoder.Run();
}
