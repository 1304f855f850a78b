#pragma once
// Test helpers for the scanner core: radio frames with their CRC-8, and an
// encoder that turns frames into the receiver's byte stream.
//
// The receiver byte: bit 4 value and bit 5 invalid flag of the first sample,
// bit 0 value and bit 1 invalid flag of the second, bit 7 toggled from byte to
// byte; bits 2, 3 and 6 carry nothing. Frame bytes go on air most significant
// bit first.
#include "common/exceptions.h"
#include "scanner/core/telegram.h"
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

// Readable QString values in test failures.
inline void PrintTo(const QString &S, std::ostream *Os)
{
    *Os << '"' << S.toStdString() << '"';
}

using TBytes = std::vector<uint8_t>;

// Bytes followed by their CRC-8.
TBytes WithCrc(TBytes B);
// Six-byte frame F9 station-1 flags panel-1 data CRC; Panel 1-512 (bit 8 goes
// into flags bit 0).
TBytes KavoFrame(int Station, uint8_t Flags, int Panel, uint8_t Data);
// Variable-length frame F8 station-1 flags panel-1 L data... CRC.
TBytes VlnxFrame(int Station, uint8_t Flags, int Panel, const TBytes &Data);
// Frame bytes as telegram samples.
std::vector<TScanSample> ToSamples(const TBytes &B);
std::unique_ptr<TTelegram> MakeVlnx(const TBytes &B);
std::unique_ptr<TTelegram> MakeKavo(const TBytes &B);
TBytes BytesOf(const TTelegram &T);

class TRxStreamEncoder {
public:
    struct TSample {
        uint8_t Value;
        uint8_t Invalid;
    };

    // Eight valid samples per byte, most significant bit first.
    TRxStreamEncoder &Byte(uint8_t B);
    TRxStreamEncoder &Frame(const TBytes &B);
    // Valid zero samples (the receiver's idle carrier).
    TRxStreamEncoder &Zeros(int N);
    // Invalid samples (noise), values alternating.
    TRxStreamEncoder &Invalid(int N);
    TRxStreamEncoder &Sample(uint8_t Value, uint8_t Invalid);

    int SampleCount() const { return int(FSamples.size()); }
    // Receiver bytes: two samples each (an odd last sample is paired with an
    // invalid one), bit 7 starting at FirstBit7 and toggling; when Noise is
    // set the unused bits 2, 3 and 6 take arbitrary values.
    QByteArray Stream(bool FirstBit7 = true, bool Noise = false) const;

private:
    std::vector<TSample> FSamples;
};

// The bit sequence of bytes, most significant bit first, and back.
std::vector<uint8_t> BitsOf(const TBytes &B);
TBytes BytesFromBits(const std::vector<uint8_t> &Bits, size_t First, size_t Count);

// Message of the exception Work raises, or "<no exception>".
QString ErrorOf(const std::function<void()> &Work);
