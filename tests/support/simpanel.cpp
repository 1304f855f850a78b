// Simulated panel on a pseudo-terminal.
#include "tests/support/simpanel.h"
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {
// These are the bytes of the protocol that the header lists: 5Ah opens a command, 13h writes, 05h
// reads, 14h ends the session, and 06h acknowledges.
constexpr uint8_t kCmdStart = 0x5A;
constexpr uint8_t kCmdWrite = 0x13;
constexpr uint8_t kCmdRead = 0x05;
constexpr uint8_t kCmdEnd = 0x14;
constexpr uint8_t kAck = 0x06;

// Raw mode on both ends keeps the terminal from echoing, translating or holding back bytes, so
// each byte reaches Run as it was sent; if tcgetattr fails, the terminal is left as it is.
void MakeRaw(int Fd)
{
    termios T{};
    if (tcgetattr(Fd, &T) == 0) {
        cfmakeraw(&T);
        tcsetattr(Fd, TCSANOW, &T);
    }
}

// EINTR and EAGAIN retry at once; any other error returns false, and part of the data may already
// have been written.
bool WriteAll(int Fd, const uint8_t *Data, size_t Size)
{
    while (Size > 0) {
        const ssize_t N = ::write(Fd, Data, Size);
        if (N < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return false;
        }
        Data += N;
        Size -= size_t(N);
    }
    return true;
}

// Sets an environment variable and remembers what it held.
void SetVar(const QByteArray &Name, const QByteArray &Value, QByteArray &Old, bool &HadOld)
{
    // Prev is copied into Old before setenv, because setenv may replace the string that getenv
    // pointed into.
    const char *Prev = std::getenv(Name.constData());
    HadOld = Prev != nullptr;
    if (Prev)
        Old = Prev;
    setenv(Name.constData(), Value.constData(), 1);
}

void RestoreVar(const QByteArray &Name, const QByteArray &Old, bool HadOld)
{
    // HadOld tells an unset variable from one set to an empty string, so an unset one is unset
    // again rather than left empty.
    if (HadOld)
        setenv(Name.constData(), Old.constData(), 1);
    else
        unsetenv(Name.constData());
}

QByteArray VarName(int ComNumber)
{
    // For example, ComNumber 3 gives LORIN_COM3.
    return "LORIN_COM" + QByteArray::number(ComNumber);
}
} // namespace

// ---------------------------------------------------------------------------
// TPtyPair

TPtyPair::TPtyPair(int ComNumber) : FComNumber(ComNumber), FVarName(VarName(ComNumber))
{
    int M = -1;
    int S = -1;
    // On any failure the constructor returns with both descriptors at -1, so IsOpen is false and
    // the destructor does nothing.
    if (openpty(&M, &S, nullptr, nullptr, nullptr) != 0)
        return;
    char Name[PATH_MAX] = {};
    if (ttyname_r(S, Name, sizeof Name) != 0) {
        ::close(M);
        ::close(S);
        return;
    }
    MakeRaw(M);
    MakeRaw(S);
    FMaster = M;
    FSlave = S;
    FSlavePath = QString::fromLocal8Bit(Name);
    // The variable is set only once both ends are open and raw.
    SetVar(FVarName, QByteArray(Name), FOldValue, FHadOldValue);
}

TPtyPair::~TPtyPair()
{
    // FSlave is non-negative only when the constructor reached SetVar, so the variable is restored
    // only when it was changed.
    if (FSlave < 0)
        return;
    RestoreVar(FVarName, FOldValue, FHadOldValue);
    ::close(FSlave);
    CloseMaster();
}

void TPtyPair::CloseMaster()
{
    if (FMaster < 0)
        return;
    ::close(FMaster);
    // Setting it to -1 lets a second call, Send, Receive and the destructor see that the master is
    // gone.
    FMaster = -1;
}

bool TPtyPair::Send(const std::vector<uint8_t> &Bytes)
{
    return FMaster >= 0 && WriteAll(FMaster, Bytes.data(), Bytes.size());
}

std::vector<uint8_t> TPtyPair::Receive(int TimeoutMs)
{
    std::vector<uint8_t> Result;
    if (FMaster < 0)
        return Result;
    pollfd P{FMaster, POLLIN, 0};
    // The first poll waits TimeoutMs; after each read Wait becomes 0, so the loop only gathers
    // what is already buffered. If the program sends 5Ah 13h at once, both bytes come back and the
    // zero-wait poll then ends the loop.
    int Wait = TimeoutMs;
    while (::poll(&P, 1, Wait) > 0 && (P.revents & POLLIN)) {
        uint8_t Buf[256];
        const ssize_t N = ::read(FMaster, Buf, sizeof Buf);
        if (N <= 0)
            break;
        Result.insert(Result.end(), Buf, Buf + N);
        Wait = 0;
    }
    return Result;
}

// ---------------------------------------------------------------------------
// TNoPort

TNoPort::TNoPort(int ComNumber) : FVarName(VarName(ComNumber))
{
    SetVar(FVarName, "/nonexistent/lorin-test-port-" + QByteArray::number(ComNumber), FOldValue, FHadOldValue);
}

TNoPort::~TNoPort()
{
    RestoreVar(FVarName, FOldValue, FHadOldValue);
}

// ---------------------------------------------------------------------------
// TSimPanel

TSimPanel::TSimPanel(int ComNumber) : FPty(ComNumber)
{
    // The memory is FFh even when the pair fails to open, so Memory() always has a defined value.
    FMemory.fill(0xFF);
    if (!FPty.IsOpen())
        return;
    // The pipe wakes Run's blocking poll when the destructor stops it; without it, a quiet line
    // would keep the thread in poll and join would never return.
    int Pipe[2];
    if (::pipe2(Pipe, O_CLOEXEC) != 0)
        return;
    FWakeRead = Pipe[0];
    FWakeWrite = Pipe[1];
    FThread = std::thread([this] { Run(); });
}

TSimPanel::~TSimPanel()
{
    if (FThread.joinable()) {
        // FStop is set before the wake byte, so the thread leaves either through the wake pipe's
        // event or through the loop test.
        FStop = true;
        const uint8_t B = 0;
        WriteAll(FWakeWrite, &B, 1);
        FThread.join();
    }
    // Both pipe ends are set together, so checking one covers both.
    if (FWakeRead >= 0) {
        ::close(FWakeRead);
        ::close(FWakeWrite);
    }
}

void TSimPanel::Run()
{
    pollfd P[2] = {{FPty.MasterFd(), POLLIN, 0}, {FWakeRead, POLLIN, 0}};
    std::vector<uint8_t> Out;
    while (!FStop) {
        if (::poll(P, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Any event on the wake pipe ends the thread, even with bytes still waiting on the master.
        if (P[1].revents)
            return;
        if (!(P[0].revents & POLLIN)) {
            // A hang-up with no data: nobody has the slave open.
            if (P[0].revents)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        uint8_t Buf[256];
        const ssize_t N = ::read(FPty.MasterFd(), Buf, sizeof Buf);
        if (N <= 0)
            continue;
        // All bytes from one read share one arrival time.
        const auto Now = TClock::now();
        for (ssize_t I = 0; I < N; ++I) {
            Out.clear();
            {
                // The lock is taken per byte, so SetFault, Reset or Memory from the test thread
                // land between bytes, never inside the handling of one.
                std::lock_guard<std::mutex> G(FLock);
                Handle(Buf[I], Now, Out);
            }
            // Every byte waits for its answer on the host side, so answers
            // go out one by one as the bytes come in.
            if (!Out.empty())
                WriteAll(FPty.MasterFd(), Out.data(), Out.size());
        }
    }
}

bool TSimPanel::Faulted(TStage Stage, TClock::time_point Now)
{
    if (FFault.Kind == TFaultKind::None || FFault.Stage != Stage)
        return false;
    if (FFault.Command != kEveryCommand && FFault.Command != FCommandIndex)
        return false;
    // FFaultTime keeps the first hit only; with kEveryCommand, later hits leave it alone until
    // SetFault or Reset clears FFaultHit.
    if (!FFaultHit) {
        FFaultHit = true;
        FFaultTime = Now;
    }
    return true;
}

void TSimPanel::Handle(uint8_t B, TClock::time_point Now, std::vector<uint8_t> &Out)
{
    // Every byte is recorded, including stray bytes and those of dropped commands.
    FReceived.push_back({B, Now});
    // A faulted answer drops the command: the panel waits for the next 5Ah.
    auto Answer = [&](TStage Stage, uint8_t Good, TState Next) {
        if (Faulted(Stage, Now)) {
            if (FFault.Kind == TFaultKind::WrongAck)
                Out.push_back(FFault.Byte);
            else if (FFault.Kind == TFaultKind::WrongData)
                Out.push_back(uint8_t(~Good));
            FState = TState::Idle;
            return false;
        }
        Out.push_back(Good);
        FState = Next;
        return true;
    };

    switch (FState) {
    case TState::Idle:
        if (B != kCmdStart)
            return; // stray byte outside a command
        // The index starts at -1, so the first 5Ah is command 0, as TFault numbers them.
        ++FCommandIndex;
        Answer(TStage::Start, kAck, TState::Command);
        return;
    case TState::Command:
        if (B == kCmdWrite)
            Answer(TStage::Command, kAck, TState::WriteAddress);
        else if (B == kCmdRead)
            Answer(TStage::Command, kAck, TState::ReadAddress);
        else if (B == kCmdEnd) {
            // Only an acknowledged end is counted.
            if (Answer(TStage::Command, kAck, TState::Idle))
                ++FEndCount;
        } else
            FState = TState::Idle; // unknown command: no answer
        return;
    case TState::WriteAddress:
        // A uint8_t address always falls inside the 256-byte memory.
        FAddress = B;
        Answer(TStage::Address, kAck, TState::WriteData);
        return;
    case TState::WriteData:
        if (Answer(TStage::Data, kAck, TState::Idle)) {
            FMemory[FAddress] = B;
            ++FWriteCount;
        }
        return;
    case TState::ReadAddress:
        FAddress = B;
        // The address byte of a read gets two answers: the acknowledgement, then the data; &&
        // skips the data when the acknowledgement was faulted. With FMemory[10h] = 42h and
        // WrongData at ReadData, the answer is BDh.
        if (Answer(TStage::Address, kAck, TState::Idle) && Answer(TStage::ReadData, FMemory[FAddress], TState::Idle))
            ++FReadCount;
        return;
    }
}

void TSimPanel::SetMemory(const TMemory &Memory)
{
    std::lock_guard<std::mutex> G(FLock);
    // The lock that Run holds per byte keeps a half-copied memory from being answered.
    FMemory = Memory;
}

TSimPanel::TMemory TSimPanel::Memory() const
{
    std::lock_guard<std::mutex> G(FLock);
    return FMemory;
}

void TSimPanel::SetFault(const TFault &Fault)
{
    std::lock_guard<std::mutex> G(FLock);
    FFault = Fault;
    // Clearing the hit lets the new fault record its own first hit.
    FFaultHit = false;
}

void TSimPanel::Reset()
{
    std::lock_guard<std::mutex> G(FLock);
    FState = TState::Idle;
    // -1 again, so the next 5Ah is command 0.
    FCommandIndex = -1;
    FReceived.clear();
    FEndCount = 0;
    FWriteCount = 0;
    FReadCount = 0;
    FFaultHit = false;
    FFaultTime = {};
}

std::vector<uint8_t> TSimPanel::Received() const
{
    std::lock_guard<std::mutex> G(FLock);
    // The copy is made under the lock because Run appends to FReceived concurrently.
    std::vector<uint8_t> R;
    R.reserve(FReceived.size());
    for (const TReceived &E : FReceived)
        R.push_back(E.Byte);
    return R;
}

std::vector<TSimPanel::TReceived> TSimPanel::ReceivedTimed() const
{
    std::lock_guard<std::mutex> G(FLock);
    return FReceived;
}

int TSimPanel::EndCount() const
{
    std::lock_guard<std::mutex> G(FLock);
    return FEndCount;
}

bool TSimPanel::SawClosing() const
{
    std::lock_guard<std::mutex> G(FLock);
    const size_t N = FReceived.size();
    // Only the last two bytes count; with fewer than two received, the answer is false.
    return N >= 2 && FReceived[N - 2].Byte == kCmdStart && FReceived[N - 1].Byte == kCmdEnd;
}

int TSimPanel::WriteCount() const
{
    std::lock_guard<std::mutex> G(FLock);
    return FWriteCount;
}

int TSimPanel::ReadCount() const
{
    std::lock_guard<std::mutex> G(FLock);
    return FReadCount;
}

bool TSimPanel::FaultHit() const
{
    std::lock_guard<std::mutex> G(FLock);
    return FFaultHit;
}

TSimPanel::TClock::time_point TSimPanel::FaultTime() const
{
    std::lock_guard<std::mutex> G(FLock);
    return FFaultTime;
}
