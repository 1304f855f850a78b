#pragma once
// Radio decoder and receive path: receiver bytes -> samples -> telegrams.
//
// The receiver sends one byte per two radio samples (9600 baud, 8N1):
//   bit 0  value of sample B       bit 4  value of sample A
//   bit 1  sample B invalid        bit 5  sample A invalid
//   bit 7  sequence bit, toggled from one byte to the next
// Sample A is queued before sample B.
//
// The decoder shifts valid samples into an 8-bit register (the newest in bit
// 0, so telegram bytes arrive most significant bit first); an invalid sample
// clears the register. Once eight valid samples are in and the register reads
// 0xF8 (variable-length frame) or 0xF9 (six-byte frame), the frame's bytes
// are assembled from eight new valid samples each, and the telegram is built
// and validated. A frame is read to its end whatever arrives; an invalid
// sample inside it only restarts the byte being assembled, so the rest comes
// out garbled and fails the CRC.
//
// Everything runs on the thread that feeds the bytes (the GUI thread). The
// decoder is driven by the data: each batch of received bytes is queued and
// then decoded until the queue is empty; nothing waits or polls.
#include "common/exceptions.h"
#include "scanner/core/bitqueue.h"
#include "scanner/core/telegram.h"
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

// Raised while a start byte is sought or a frame is built, it discards that
// frame and decoding goes on.
class EInvalidBitException : public Exception {
public:
    using Exception::Exception;
};

// Receiver of every telegram built; the callee owns the telegram.
using TTelegramEvent = std::function<void(std::unique_ptr<TTelegram>)>;

class TRadioDecoder {
public:
    explicit TRadioDecoder(TBitQueue &Queue);
    TRadioDecoder(const TRadioDecoder &) = delete;
    TRadioDecoder &operator=(const TRadioDecoder &) = delete;

    // Called with every telegram built (TVLNXTlg or TKAVOTlg); a telegram
    // built while it is unassigned is freed.
    TTelegramEvent OnTelegram;

    // Scan start: register, bit count and any half-read frame are cleared
    // and the stop flag is lowered.
    void Reset();
    // Decodes the samples queued so far; returns when the queue is empty or
    // Stop has been called (also from inside OnTelegram). Any exception other
    // than EInvalidBitException raised while a telegram is built or handed
    // over leaves Run, and the decoder stays stopped until the next Reset.
    void Run();
    // Ends decoding; a half-read frame is abandoned and gives no telegram.
    void Stop();
    bool Stopped() const { return FStopFlag; }

    // Decoder state, for inspection.
    uint8_t Shift() const { return FShift; }
    int32_t Bits() const { return FBits; }
    // A frame is being read (its start byte has been seen).
    bool InFrame() const { return FFrameCount > 0; }

private:
    void FrameDone();

    TBitQueue &FQueue;
    uint8_t FShift = 0;
    int32_t FBits = 0;
    bool FStopFlag = false;
    // Bytes of the frame being read; FFrameLen is the frame's length once
    // known (5 until the length byte of a variable-length frame is in).
    int32_t FFrameCount = 0;
    int32_t FFrameLen = 0;
    TScanSampleArray FFrame;
};

// The receive handler with its bit queue and decoder: what the scanner's main
// window runs for each batch of bytes from the receiver port. TRxPort
// (rxport.h) drives it from a serial port; tests and tools may feed it
// directly.
//
// Usage:
//   TReceivePath Rx;
//   Rx.OnTelegram = [&](std::unique_ptr<TTelegram> T) { ... };   // owns T
//   Rx.OnStatusLine = [&](const QString &Text) { ... };
//   Rx.Start();                       // at each scan start
//   Rx.Receive(Bytes.constData(), Bytes.size());   // for each batch read
//   Rx.Stop();                        // at each scan stop
class TReceivePath {
public:
    // Queue storage: 65,536 bytes, 262,143 samples (about 136 s of data).
    static constexpr int32_t kQueueBytes = 65536;

    TReceivePath();
    TReceivePath(const TReceivePath &) = delete;
    TReceivePath &operator=(const TReceivePath &) = delete;

    // Every new telegram, with its ownership.
    TTelegramEvent OnTelegram;
    // Status lines for the scan view: the sequence fault
    // "Нарушена последовательность данных от ППК " (and, from TRxPort, the
    // watchdog's "Ошибка связи со сканнером").
    std::function<void(const QString &)> OnStatusLine;

    // Scan start: LastRxByte := 0, RxSynced := False, queue and decoder
    // cleared.
    void Start();
    // Scan stop: the decoder stops; a half-read frame is abandoned.
    void Stop();

    // One batch of receiver bytes: each byte is checked against the sequence
    // bit and split into two samples, all of them queued (sequence lines are
    // reported as the bytes are queued, so they come before the telegrams
    // decoded from the same batch); then the decoder runs until the queue is
    // empty. Should a batch ever exceed the queue's free space, the decoder
    // first makes room instead of dropping samples. Exceptions of OnTelegram
    // pass through (see TRadioDecoder::Run).
    void Receive(const char *Data, qsizetype Len);

    // Adds a status line (OnStatusLine, when assigned).
    void AddStatusLine(const QString &Text);

    TBitQueue &Queue() { return FQueue; }
    TRadioDecoder &Decoder() { return FDecoder; }
    uint8_t LastRxByte() const { return FLastRxByte; }
    bool RxSynced() const { return FRxSynced; }

    static QString SequenceFaultText();

private:
    TBitQueue FQueue;
    TRadioDecoder FDecoder;
    uint8_t FLastRxByte = 0;
    bool FRxSynced = false;
};
