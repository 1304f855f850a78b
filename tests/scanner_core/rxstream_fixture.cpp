/*
 * Small conversions for the scanner-core tests. They take a telegram's data bytes, turn bytes into
 * a most-significant-bit-first bit sequence and back, and catch the message of a raised Exception.
 */
#include "rxstream_fixture.h"

TBytes BytesOf(const TTelegram &T)
{
    TBytes B;
    for (int I = 0; I < T.Count(); ++I)
        B.push_back(T.GetData(I));
    return B;
}

std::vector<uint8_t> BitsOf(const TBytes &B)
{
    std::vector<uint8_t> Bits;
    for (uint8_t X : B)
        for (int I = 7; I >= 0; --I)
            Bits.push_back(uint8_t((X >> I) & 1));
    return Bits;
}

TBytes BytesFromBits(const std::vector<uint8_t> &Bits, size_t First, size_t Count)
{
    TBytes B;
    for (size_t K = 0; K < Count; ++K) {
        uint8_t X = 0;
        for (size_t I = 0; I < 8; ++I)
            X = uint8_t((X << 1) | Bits.at(First + 8 * K + I));
        B.push_back(X);
    }
    return B;
}

QString ErrorOf(const std::function<void()> &Work)
{
    try {
        Work();
    } catch (const Exception &E) {
        return E.Message();
    }
    return QStringLiteral("<no exception>");
}
