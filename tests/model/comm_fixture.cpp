// Helpers of the serial transfer tests.
#include "tests/model/comm_fixture.h"
#include <algorithm>

// Family is kept for EEWrite and EERead; the image starts as PatternImage with seed 0.
TFixedImageDevice::TFixedImageDevice(TEEFamily Family) : Family(Family)
{
    Image = PatternImage();
}

void TFixedImageDevice::EESetData(const uint8_t *Data)
{
    // The count rises before the failure check, so a failing decode is still counted.
    ++SetDataCalls;
    if (FailDecode)
        throw Exception(QStringLiteral("bad image"));
    // Copies exactly Decoded.size() bytes, so the caller's buffer must hold at least that many.
    std::copy(Data, Data + Decoded.size(), Decoded.begin());
}

void TFixedImageDevice::EEGetData(uint8_t *Data)
{
    ++GetDataCalls;
    if (FailEncode)
        throw Exception(QStringLiteral("cannot encode"));
    std::copy(Image.begin(), Image.end(), Data);
}

void TFixedImageDevice::EEWrite(int32_t Port, const TEEProgressEvent &OnProgress)
{
    // Hands this device and its fixed family to the shared write routine.
    EETransferWrite(*this, Port, OnProgress, Family);
}

void TFixedImageDevice::EERead(int32_t Port, const TEEProgressEvent &OnProgress)
{
    EETransferRead(*this, Port, OnProgress, Family);
}

TSimPanel::TMemory PatternImage(uint8_t Seed)
{
    TSimPanel::TMemory M{};
    for (size_t I = 0; I < M.size(); ++I)
        M[I] = uint8_t(I * 37 + 11 + Seed); // 37 is odd: a permutation of 0..255
    return M;
}

TEEProgressEvent TProgressLog::Handler()
{
    return [this](TEEProgressKind Kind, int32_t Percent, const QString &Msg, bool &Abort) {
        // Index is the record's position before the push, so AbortAt = 0 matches the very first
        // report.
        const int Index = int(Records.size());
        // The record keeps Abort as it arrived, before this handler may set it.
        Records.push_back({Kind, Percent, Msg, Abort, std::chrono::steady_clock::now()});
        // The throw test comes first, so at an index equal to both ThrowAt and AbortAt the handler
        // throws without setting Abort; the record is stored either way.
        if (Index == ThrowAt)
            throw Exception(QStringLiteral("handler failed"));
        if (Index == AbortAt)
            Abort = true;
    };
}

int TProgressLog::CountKind(TEEProgressKind Kind) const
{
    int N = 0;
    for (const TProgressRecord &R : Records)
        N += R.Kind == Kind;
    return N;
}
