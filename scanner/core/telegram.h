#pragma once
// Radio telegrams: one frame exchanged between a central station (ПЦО, 1-256)
// and a panel (ППК, 1-512), or a status line shown among them.
//
// Frame layout (byte 0 first on air):
//   0  start byte: 0xF8 variable length (TVLNXTlg), 0xF9 six bytes (TKAVOTlg)
//   1  station number - 1
//   2  flags: bit 0 = bit 8 of (panel - 1), bit 4 = command (station->panel),
//      bits 2, 3, 7 = panel type of an event
//   3  panel number - 1, low 8 bits
//   4  TVLNXTlg: L, the number of data bytes; TKAVOTlg: the data byte
//   .. TVLNXTlg: L data bytes
//   last: CRC-8 of all bytes before it
//
// Every frame telegram leaves construction validated: HasError tells whether
// its length or CRC is wrong, and ErrorText says which. A bad frame still
// answers its accessors from the bytes it holds.
//
// Accessors never read past the bytes a telegram holds: a stored telegram may
// be shorter than its frame type needs (a damaged or hand-made scan log), and
// then the fields it lacks read as absent (-1, empty text), and the contents
// decoders never follow a length byte past the telegram's own bytes.
#include "common/membuf.h"
#include "common/tdatetime.h"
#include "scanner/core/bitqueue.h"
#include <QString>
#include <array>
#include <cstdint>
#include <memory>

// "%2.2X " of V: how the scan view shows a byte. The texts of all 256 values
// are made once; the reference stays valid for the whole run.
const QString &HexByteText(uint8_t V);

// The most bytes a telegram holds (a log record's sample array).
constexpr int32_t kMaxTelegramSamples = 512;
using TScanSampleArray = std::array<TScanSample, kMaxTelegramSamples>;

class TTelegram {
public:
    virtual ~TTelegram();
    TTelegram(const TTelegram &) = delete;
    TTelegram &operator=(const TTelegram &) = delete;

    bool HasError() const { return FHasError; }
    const QString &ErrorText() const { return FErrorText; }
    // Number of frame bytes held; 0 for a status line.
    int32_t Count() const { return FCount; }
    // Reception time (now at creation, or the stored time of a logged one).
    TDateTime Time() const { return FTime; }

    // Byte i, its invalid flag, or both; raise Exception
    // "TTelegram.GetData: Invalid index" (GetValid, GetScanSample likewise)
    // for i outside 0..Count-1.
    uint8_t GetData(int32_t I) const;
    uint8_t GetValid(int32_t I) const;
    TScanSample GetScanSample(int32_t I) const;

    // Empty when the number is absent, else the number in decimal.
    QString GetMasterText() const;
    QString GetClientText() const;
    // "ROVA", "PLX" or "Lorin6" for an event; empty for commands and status
    // lines.
    QString GetDeviceType() const;

    // ErrorText + " " for a faulty telegram or a status line; otherwise the
    // decoded contents (ContentsText).
    virtual QString GetContents() const;
    // "%2.2X " of GetData(i) / GetValid(i).
    virtual QString GetDataText(int32_t I) const;
    virtual QString GetValidText(int32_t I) const;
    // Role of byte i; abstract here (raises "Abstract Error").
    virtual QString GetFieldName(int32_t I) const;
    // Station number 1-256, panel number 1-512, direction (1 command,
    // 0 event); -1 when absent.
    virtual int32_t GetMaster() const;
    virtual int32_t GetClient() const;
    virtual int32_t GetDirection() const;
    // "NX", "KAVO", or empty.
    virtual QString GetTypeName() const;
    // " ---->" command, " <----" event; empty for a status line.
    virtual QString GetDirectionText() const;

    // Contents texts (code page 1251 characters only).
    QString ContentsText() const;
    QString CommandsText() const;
    QString EventsText() const;
    QString PLXEventText() const;
    QString Lorin6EventText() const;
    QString ROVAEventText() const;
    // GetDataText of every byte, concatenated.
    QString HexDump() const;

protected:
    // Create: no error, no samples, Time := now.
    TTelegram();
    // The frame constructors' common part: copies Count samples (1-512;
    // 0 fails with the buffer's "Ошибка : Недостаточно памяти2", more than
    // 512 with ERangeError).
    void InitSamples(const TScanSample *Samples, int32_t Count);
    void SetTime(TDateTime T) { FTime = T; }
    void SetError(const QString &Text);
    virtual void Validate();

    // Shared by both frame classes.
    int32_t FrameMaster() const;
    int32_t FrameClient() const;
    int32_t FrameDirection() const;
    QString FrameDirectionText() const;
    void ValidateFrame(bool LengthOk);

    // Byte i without a range test: only for i already known to be held.
    uint8_t Byte(int32_t I) const { return FSampleBytes[2 * I]; }

    template <class T>
    static std::unique_ptr<T> MakeFrame(const TScanSample *Samples, int32_t Count)
    {
        std::unique_ptr<T> R(new T());
        R->InitSamples(Samples, Count);
        R->Validate();
        return R;
    }

private:
    QString VariableCommandsText() const;
    QString ItemsText(bool Rova) const;

    bool FHasError = false;
    QString FErrorText;
    int32_t FCount = 0;
    std::unique_ptr<TMemBuffer> FSamples;
    // FSamples' memory (data, invalid flag, ...), read through for every byte
    // a decoder looks at.
    const uint8_t *FSampleBytes = nullptr;
    TDateTime FTime;
};

// A status line of the scan view: HasError, its text, no bytes.
class TMessageTlg final : public TTelegram {
public:
    static std::unique_ptr<TMessageTlg> CreateMessage(const QString &Text);

private:
    TMessageTlg() = default;
};

// Variable-length frame, start byte 0xF8, L + 6 bytes (6 to 261).
class TVLNXTlg final : public TTelegram {
public:
    static std::unique_ptr<TVLNXTlg> CreateFromSamples(const TScanSample *Samples, int32_t Count);
    static std::unique_ptr<TVLNXTlg> CreateFromSamples(const TScanSampleArray &Samples, int32_t Count)
    {
        return CreateFromSamples(Samples.data(), Count);
    }
    // Rebuilt from a log record: the stored time, validated again.
    static std::unique_ptr<TVLNXTlg> CreateFromLog(const TScanSample *Samples, int32_t Count, TDateTime Time);

    QString GetFieldName(int32_t I) const override;
    int32_t GetMaster() const override;
    int32_t GetClient() const override;
    int32_t GetDirection() const override;
    QString GetTypeName() const override;
    QString GetDirectionText() const override;

protected:
    // Count = byte 4 + 6, then a CRC-8 of 0 over all bytes.
    void Validate() override;

private:
    friend class TTelegram;
    TVLNXTlg() = default;
};

// Six-byte frame, start byte 0xF9.
class TKAVOTlg final : public TTelegram {
public:
    static std::unique_ptr<TKAVOTlg> CreateFromSamples(const TScanSample *Samples, int32_t Count);
    static std::unique_ptr<TKAVOTlg> CreateFromSamples(const TScanSampleArray &Samples, int32_t Count)
    {
        return CreateFromSamples(Samples.data(), Count);
    }
    static std::unique_ptr<TKAVOTlg> CreateFromLog(const TScanSample *Samples, int32_t Count, TDateTime Time);

    QString GetFieldName(int32_t I) const override;
    int32_t GetMaster() const override;
    int32_t GetClient() const override;
    int32_t GetDirection() const override;
    QString GetTypeName() const override;
    QString GetDirectionText() const override;

protected:
    // Count = 6, then a CRC-8 of 0 over all bytes.
    void Validate() override;

private:
    friend class TTelegram;
    TKAVOTlg() = default;
};
