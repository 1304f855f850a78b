#pragma once
// The serial link to a panel (TComIntf) and the byte-wise EEPROM transfer of
// a device's 256-byte image with verify, progress, cancel and numbered
// failures.
#include "model/devlib.h"
#include <cstdint>
#include <memory>

class QSerialPort;

// A small synchronous byte link at 2400 baud, 8N1, no handshake. Port 1..3
// choose COM1..COM3, every other value COM4; "COMn" is the device named by
// the environment variable LORIN_COMn, else /dev/ttyS(n-1).
class TComIntf {
public:
    TComIntf();
    ~TComIntf();
    TComIntf(const TComIntf &) = delete;
    TComIntf &operator=(const TComIntf &) = delete;

    bool Open(uint8_t Port);
    void Close();
    bool SendByte(uint8_t B);
    bool ReadByte(uint8_t &B, int32_t TimeoutMs);

    // The device path that COM port number n (1..) stands for.
    static QString PortDevicePath(int ComNumber);

private:
    std::unique_ptr<QSerialPort> FPort;
};

// The family differences of the transfer.
enum class TEEFamily {
    Lorin6,       // closes every opened transfer with 5Ah 14h; read failures name the last byte
    ExpansionUnit // no closing exchange; shorter read failure text
};

// EEWrite and EERead of the device families: they run the whole protocol and
// report everything through OnProgress (which may be empty).
void EETransferWrite(TDevice &Device, int32_t Port, const TEEProgressEvent &OnProgress, TEEFamily Family);
void EETransferRead(TDevice &Device, int32_t Port, const TEEProgressEvent &OnProgress, TEEFamily Family);
