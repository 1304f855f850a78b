#pragma once
// Device base files laid out directly, for benchmarks of large ones: storing
// thousands of configurations one by one would rewrite the file each time.
#include "common/membuf.h"
#include <QByteArray>
#include <cstdint>
#include <cstring>

// The header of a base file of the current format.
inline QByteArray BaseHeader()
{
    return QByteArray("QCFF\x04\x00", 6);
}

// One record at the end of File: the entry for Name (no other texts) with
// the data's sum and size and the check word, then the data.
inline void AppendRecord(QByteArray &File, const QByteArray &Name, const uint8_t *Data, qsizetype Size)
{
    const auto Sum16 = [](const uint8_t *P, qsizetype N) {
        uint32_t S = 0;
        for (qsizetype I = 0; I < N; ++I)
            S += P[I];
        return uint16_t(S);
    };
    uint8_t E[100] = {};
    std::memcpy(E, Name.constData(), size_t(Name.size()));
    PokeWord(E + 92, Sum16(Data, Size));
    PokeDWord(E + 94, uint32_t(Size));
    PokeWord(E + 98, Sum16(E, 98));
    File.append(reinterpret_cast<const char *>(E), 100);
    File.append(reinterpret_cast<const char *>(Data), Size);
}
