#pragma once
// Test helpers for the scanner core: radio frames with their CRC-8, and an
// encoder that turns frames into the receiver's byte stream (both from
// tests/support/radioframes.h), bit sequences, and exception messages.
#include "common/exceptions.h"
#include "scanner/core/telegram.h"
#include "tests/support/radioframes.h"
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

// Frames, samples, telegrams and the receiver stream come from the shared
// radio helpers.
using radio::TBytes;
using radio::WithCrc;
using radio::KavoFrame;
using radio::VlnxFrame;
using radio::ToSamples;
using radio::MakeVlnx;
using radio::MakeKavo;
using radio::TRxStreamEncoder;

TBytes BytesOf(const TTelegram &T);

// The bit sequence of bytes, most significant bit first, and back.
std::vector<uint8_t> BitsOf(const TBytes &B);
TBytes BytesFromBits(const std::vector<uint8_t> &Bits, size_t First, size_t Count);

// Message of the exception Work raises, or "<no exception>".
QString ErrorOf(const std::function<void()> &Work);
