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

    // True at once when the port is open already.
    bool Open(uint8_t Port);
    void Close();
    bool IsOpen() const;
    // Sends one byte within 500 ms; false when the port is closed or the
    // byte could not be sent.
    bool SendByte(uint8_t B);
    // Waits up to TimeoutMs for one byte; false (B unchanged) when the port
    // is closed or nothing came. Bytes that arrive beyond the one asked for
    // stay buffered for the next call.
    bool ReadByte(uint8_t &B, int32_t TimeoutMs);

    // The COM number that Open chooses for a port argument.
    static int ComNumberOf(uint8_t Port);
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
// report everything through OnProgress (which may be empty). A port outside
// 0..255 raises ERangeError before the port is opened.
void EETransferWrite(TDevice &Device, int32_t Port, const TEEProgressEvent &OnProgress, TEEFamily Family);
void EETransferRead(TDevice &Device, int32_t Port, const TEEProgressEvent &OnProgress, TEEFamily Family);
