#pragma once
// Helpers of the serial transfer tests: a device whose image is fixed, and a
// progress handler that records every report and can cancel or raise.
#include "model/comm.h"
#include "tests/support/simpanel.h"
#include <chrono>
#include <vector>

// A device of either family with a fixed 256-byte image; EESetData keeps
// what it is given.
class TFixedImageDevice : public TDevice {
public:
    explicit TFixedImageDevice(TEEFamily Family);

    void InitDefaults() override {}
    void EESetData(const uint8_t *Image) override;
    void EEGetData(uint8_t *Image) override;
    uint16_t EESize() const override { return 256; }
    void EEWrite(int32_t Port, const TEEProgressEvent &OnProgress) override;
    void EERead(int32_t Port, const TEEProgressEvent &OnProgress) override;

    TEEFamily Family;
    TSimPanel::TMemory Image{};
    // What the last EESetData received, and how often it was called.
    TSimPanel::TMemory Decoded{};
    int SetDataCalls = 0;
    int GetDataCalls = 0;
    bool FailEncode = false;
    bool FailDecode = false;
};

// A varied image: no two neighbours equal, every value present.
TSimPanel::TMemory PatternImage(uint8_t Seed = 0);

struct TProgressRecord {
    TEEProgressKind Kind;
    int32_t Percent;
    QString Msg;
    bool AbortOnEntry; // the flag as the handler found it
    std::chrono::steady_clock::time_point Time;
};

class TProgressLog {
public:
    // Sets Abort in the report with this index (0 = the first report of
    // any kind); -1 never.
    int AbortAt = -1;
    // Raises an Exception in the report with this index; -1 never.
    int ThrowAt = -1;
    std::vector<TProgressRecord> Records;

    TEEProgressEvent Handler();
    const TProgressRecord &Last() const { return Records.back(); }
    int CountKind(TEEProgressKind Kind) const;
};
