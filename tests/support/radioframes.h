#pragma once
// Radio frames as panels and stations send them, the telegrams the scanner
// builds from them, and the radio receiver's byte stream that carries them.
// Shared by the tests, the benchmarks and the fuzz targets; needs no test
// framework.
//
// Frames: F9 station-1 flags panel-1 data CRC (six bytes), or
// F8 station-1 flags panel-1 L data... CRC (L data bytes); the CRC-8 covers
// every byte before it. Panels are 1-512: bit 8 of panel-1 goes into bit 0
// of the flags. Flags bit 4: command (station to panel).
//
// The receiver byte: bit 4 value and bit 5 invalid flag of the first sample,
// bit 0 value and bit 1 invalid flag of the second, bit 7 toggled from byte
// to byte; bits 2, 3 and 6 carry nothing. Frame bytes go on air most
// significant bit first.
#include "scanner/core/telegram.h"
#include <QByteArray>
#include <cstdint>
#include <memory>
#include <vector>

namespace radio {

using TBytes = std::vector<uint8_t>;

// Bytes followed by their CRC-8.
TBytes WithCrc(TBytes B);
TBytes KavoFrame(int Station, uint8_t Flags, int Panel, uint8_t Data);
TBytes VlnxFrame(int Station, uint8_t Flags, int Panel, const TBytes &Data);

// Frame bytes as telegram samples (all valid).
std::vector<TScanSample> ToSamples(const TBytes &B);
// The telegram the decoder builds from frame bytes: of the class the caller
// names, or (FrameTelegram) of the class the first byte names, F8 the
// variable-length one.
std::unique_ptr<TTelegram> MakeKavo(const TBytes &B);
std::unique_ptr<TTelegram> MakeVlnx(const TBytes &B);
std::unique_ptr<TTelegram> FrameTelegram(const TBytes &B);

// Samples as the receiver hands them over.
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
    // Invalid samples (noise), values alternating from 0.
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

} // namespace radio
