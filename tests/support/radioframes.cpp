/*
 * Builds the frames and receiver streams that the header describes. A frame is assembled byte by
 * byte and closed by WithCrc, then turned into valid scan samples for the telegram classes'
 * CreateFromSamples. TRxStreamEncoder collects samples through chained calls, and only Stream
 * packs them, two to an output byte, into the receiver's format.
 */
#include "tests/support/radioframes.h"
#include "common/crc.h"

namespace radio {

// C starts at 0 and each byte folds in through Crc8Step, so the appended byte covers the header
// and the data alike.
TBytes WithCrc(TBytes B)
{
    uint8_t C = 0;
    for (uint8_t X : B)
        C = Crc8Step(C, X);
    B.push_back(C);
    return B;
}

TBytes KavoFrame(int Station, uint8_t Flags, int Panel, uint8_t Data)
{
    const int P = Panel - 1;
    // Panel 300 gives P = 299 = 0x12B: its bit 8 replaces bit 0 of Flags, which is cleared first,
    // and 0x2B follows; Station 3 is sent as 2.
    return WithCrc({0xF9, uint8_t(Station - 1), uint8_t((Flags & ~1) | ((P >> 8) & 1)), uint8_t(P & 0xFF), Data});
}

TBytes VlnxFrame(int Station, uint8_t Flags, int Panel, const TBytes &Data)
{
    const int P = Panel - 1;
    // The length byte holds Data.size() cut to eight bits.
    TBytes B{0xF8, uint8_t(Station - 1), uint8_t((Flags & ~1) | ((P >> 8) & 1)), uint8_t(P & 0xFF),
             uint8_t(Data.size())};
    B.insert(B.end(), Data.begin(), Data.end());
    return WithCrc(B);
}

std::vector<TScanSample> ToSamples(const TBytes &B)
{
    std::vector<TScanSample> S;
    S.reserve(B.size());
    for (uint8_t X : B)
        S.push_back(TScanSample{X, 0});
    return S;
}

std::unique_ptr<TTelegram> MakeKavo(const TBytes &B)
{
    const auto S = ToSamples(B);
    return TKAVOTlg::CreateFromSamples(S.data(), int32_t(S.size()));
}

std::unique_ptr<TTelegram> MakeVlnx(const TBytes &B)
{
    const auto S = ToSamples(B);
    return TVLNXTlg::CreateFromSamples(S.data(), int32_t(S.size()));
}

std::unique_ptr<TTelegram> FrameTelegram(const TBytes &B)
{
    // Only a leading 0xF8 picks the variable-length decoder; anything else, empty input included,
    // goes to MakeKavo.
    if (!B.empty() && B[0] == 0xF8)
        return MakeVlnx(B);
    return MakeKavo(B);
}

TRxStreamEncoder &TRxStreamEncoder::Byte(uint8_t B)
{
    for (int I = 7; I >= 0; --I)
        FSamples.push_back({uint8_t((B >> I) & 1), 0});
    return *this;
}

TRxStreamEncoder &TRxStreamEncoder::Frame(const TBytes &B)
{
    for (uint8_t X : B)
        Byte(X);
    return *this;
}

TRxStreamEncoder &TRxStreamEncoder::Zeros(int N)
{
    for (int I = 0; I < N; ++I)
        FSamples.push_back({0, 0});
    return *this;
}

TRxStreamEncoder &TRxStreamEncoder::Invalid(int N)
{
    for (int I = 0; I < N; ++I)
        FSamples.push_back({uint8_t(I & 1), 1});
    return *this;
}

TRxStreamEncoder &TRxStreamEncoder::Sample(uint8_t Value, uint8_t Invalid)
{
    FSamples.push_back({Value, Invalid});
    return *this;
}

QByteArray TRxStreamEncoder::Stream(bool FirstBit7, bool Noise) const
{
    QByteArray Out;
    Out.reserve(qsizetype((FSamples.size() + 1) / 2));
    bool Bit7 = FirstBit7;
    uint32_t Rnd = 12345;
    for (size_t I = 0; I < FSamples.size(); I += 2) {
        const TSample A = FSamples[I];
        // An odd last sample is paired with an invalid sample of value 0.
        const TSample B = I + 1 < FSamples.size() ? FSamples[I + 1] : TSample{0, 1};
        // Sample A with value 1, valid, and B with value 0, invalid, give 0x10 | 0x02 = 0x12, or
        // 0x92 once bit 7 is set.
        uint8_t X = uint8_t(((A.Value & 1) << 4) | ((A.Invalid & 1) << 5) | (B.Value & 1) | ((B.Invalid & 1) << 1));
        if (Bit7)
            X |= 0x80;
        if (Noise) {
            // The fixed seed and this linear congruential step make the noise the same on every
            // call; the mask 0x4C keeps it in bits 2, 3 and 6.
            Rnd = Rnd * 1103515245u + 12345u;
            X |= uint8_t((Rnd >> 16) & 0x4C);
        }
        Out.append(char(X));
        Bit7 = !Bit7;
    }
    return Out;
}

} // namespace radio
