#pragma once
// A control panel on the far side of a pseudo-terminal, for tests that run
// the EEPROM transfer over a real serial device: the program under test opens
// the terminal's slave side as "COMn" (through the environment variable
// LORIN_COMn), the panel answers on the master side in its own thread from a
// 256-byte memory, exactly as the panel's protocol says:
//
//   write one byte   5Ah 13h addr data   -> 06h after each of the four
//   read one byte    5Ah 05h addr        -> 06h after each, then the data byte
//   end of session   5Ah 14h             -> 06h after each
//
// It can be told to misbehave once (or at every command) at one stage, and it
// records what it saw.
#include <QString>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

// A pseudo-terminal pair in raw mode whose slave stands for "COMn". The
// previous value of LORIN_COMn comes back when the pair is destroyed.
// Create and destroy pairs in the main thread: the environment is shared.
class TPtyPair {
public:
    explicit TPtyPair(int ComNumber);
    ~TPtyPair();
    TPtyPair(const TPtyPair &) = delete;
    TPtyPair &operator=(const TPtyPair &) = delete;

    bool IsOpen() const { return FMaster >= 0; }
    int MasterFd() const { return FMaster; }
    int ComNumber() const { return FComNumber; }
    const QString &SlavePath() const { return FSlavePath; }

    // Writes bytes to the program under test.
    bool Send(const std::vector<uint8_t> &Bytes);
    // Reads what the program under test sent, waiting up to TimeoutMs for
    // the first byte; returns everything that is there by then.
    std::vector<uint8_t> Receive(int TimeoutMs);
    // The far side goes away, as an unplugged USB adapter does: the master
    // is closed and the slave side sees a hang-up. Nobody may be using
    // MasterFd() any more.
    void CloseMaster();

private:
    int FComNumber;
    int FMaster = -1;
    int FSlave = -1; // kept open so that the master never sees a hang-up
    QString FSlavePath;
    QByteArray FVarName;
    QByteArray FOldValue;
    bool FHadOldValue = false;
};

// Points LORIN_COMn at a path that does not exist for as long as the object
// lives, so that "COMn" cannot be opened (the host's real /dev/ttyS* ports
// are never touched by tests).
class TNoPort {
public:
    explicit TNoPort(int ComNumber);
    ~TNoPort();
    TNoPort(const TNoPort &) = delete;
    TNoPort &operator=(const TNoPort &) = delete;

private:
    QByteArray FVarName;
    QByteArray FOldValue;
    bool FHadOldValue = false;
};

class TSimPanel {
public:
    static constexpr int kMemorySize = 256;
    using TMemory = std::array<uint8_t, kMemorySize>;
    using TClock = std::chrono::steady_clock;

    // The answer a fault replaces: the acknowledgement of the 5Ah that
    // starts a command, of the command byte, of the address, of a written
    // data byte, or the data byte of a read.
    enum class TStage { Start, Command, Address, Data, ReadData };
    enum class TFaultKind {
        None,
        Silent,    // no answer; the command is dropped
        WrongAck,  // Byte instead of 06h; the command is dropped
        WrongData, // a read returns the memory byte with all bits inverted
    };
    static constexpr int kEveryCommand = -1;
    struct TFault {
        TFaultKind Kind = TFaultKind::None;
        TStage Stage = TStage::Start;
        // Commands are numbered from 0 by their 5Ah, across sessions, until
        // Reset; a write with verify is commands 0..255 (write) and
        // 256..511 (verify), a read 0..255, the closing 5Ah 14h the next.
        int Command = kEveryCommand;
        uint8_t Byte = 0x15;
    };

    // One byte the panel received, with its arrival time.
    struct TReceived {
        uint8_t Byte;
        TClock::time_point Time;
    };

    // Opens the pair and starts answering; the memory starts as FFh.
    explicit TSimPanel(int ComNumber = 1);
    ~TSimPanel();
    TSimPanel(const TSimPanel &) = delete;
    TSimPanel &operator=(const TSimPanel &) = delete;

    bool IsOpen() const { return FPty.IsOpen(); }
    int ComNumber() const { return FPty.ComNumber(); }
    const QString &SlavePath() const { return FPty.SlavePath(); }

    void SetMemory(const TMemory &Memory);
    TMemory Memory() const;
    void SetFault(const TFault &Fault);
    // Forgets the records and the command count; memory and fault stay.
    void Reset();

    // Everything received since the start or the last Reset.
    std::vector<uint8_t> Received() const;
    std::vector<TReceived> ReceivedTimed() const;
    // Sessions closed with 5Ah 14h, counted by the answering logic.
    int EndCount() const;
    // Whether the last two bytes received were 5Ah 14h (also when the panel
    // did not answer them).
    bool SawClosing() const;
    int WriteCount() const; // data bytes stored
    int ReadCount() const;  // data bytes answered
    bool FaultHit() const;
    // When the byte whose answer the fault replaced arrived.
    TClock::time_point FaultTime() const;

private:
    enum class TState { Idle, Command, WriteAddress, WriteData, ReadAddress };
    void Run();
    void Handle(uint8_t B, TClock::time_point Now, std::vector<uint8_t> &Out);
    // Whether the fault applies at this stage of the current command; also
    // records the hit.
    bool Faulted(TStage Stage, TClock::time_point Now);

    TPtyPair FPty;
    int FWakeRead = -1;
    int FWakeWrite = -1;
    std::atomic<bool> FStop{false};
    std::thread FThread;

    mutable std::mutex FLock;
    TMemory FMemory;
    TFault FFault;
    TState FState = TState::Idle;
    int FCommandIndex = -1;
    uint8_t FAddress = 0;
    std::vector<TReceived> FReceived;
    int FEndCount = 0;
    int FWriteCount = 0;
    int FReadCount = 0;
    bool FFaultHit = false;
    TClock::time_point FFaultTime{};
};
