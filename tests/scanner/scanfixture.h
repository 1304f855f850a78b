#pragma once
// Helpers of the scanner window tests: radio frames, a simulated receiver on
// a pseudo-terminal, an answerer for the scanner's message boxes, a
// temporary current folder for the scan logs, and key presses as the
// keyboard makes them.
#include "common/tdatetime.h"
#include "scanner/core/telegram.h"
#include "tests/support/simpanel.h"
#include <QDir>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <condition_variable>
#include <deque>
#include <ostream>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QTimer;
class QWidget;
class TGridView;

// Readable texts in test failures.
inline void PrintTo(const QString &S, std::ostream *Os)
{
    *Os << '"' << S.toStdString() << '"';
}
inline void PrintTo(const QStringList &L, std::ostream *Os)
{
    *Os << '[' << L.join(QStringLiteral("; ")).toStdString() << ']';
}

using TFrame = std::vector<uint8_t>;

// Frames with their CRC-8. Flags bit 4: command (station to panel); bit 0
// is filled from the panel number.
TFrame KavoBytes(int Station, uint8_t Flags, int Panel, uint8_t Data);
TFrame VlnxBytes(int Station, uint8_t Flags, int Panel, const TFrame &Data);
// Telegrams as the decoder or the log reader builds them.
std::unique_ptr<TTelegram> KavoTelegram(int Station, uint8_t Flags, int Panel, uint8_t Data);
std::unique_ptr<TTelegram> KavoTelegramAt(int Station, uint8_t Flags, int Panel, uint8_t Data, TDateTime Time);
std::unique_ptr<TTelegram> FrameTelegram(const TFrame &F);

// The receiver's byte stream: two samples per byte (bit 4 the first, bit 0
// the second; bits 5 and 1 their invalid flags), bit 7 toggling from byte to
// byte. Each frame follows eight samples of idle carrier, most significant
// bit first.
class TReceiverEncoder {
public:
    std::vector<uint8_t> Frames(const std::vector<TFrame> &List);
    // Receiver bytes of the given samples (value, invalid) pairs.
    std::vector<uint8_t> Samples(const std::vector<std::pair<uint8_t, uint8_t>> &S);

private:
    bool FBit7 = true;
};

// A radio receiver on the master side of a pseudo-terminal whose slave is
// "COMn": a thread writes what it is given, so the test never blocks on a
// full terminal.
class TSimReceiver {
public:
    explicit TSimReceiver(int ComNumber = 1);
    ~TSimReceiver();
    TSimReceiver(const TSimReceiver &) = delete;
    TSimReceiver &operator=(const TSimReceiver &) = delete;

    bool IsOpen() const { return FPty.IsOpen(); }
    void SendFrames(const std::vector<TFrame> &List) { SendRaw(FEncoder.Frames(List)); }
    void SendRaw(std::vector<uint8_t> Bytes);
    TReceiverEncoder &Encoder() { return FEncoder; }
    // Waits until everything given has been written to the terminal.
    bool WaitSent(int Ms);
    // The receiver is unplugged: writing stops and the terminal's master
    // side is closed, so that "COMn" sees a hang-up.
    void HangUp();

private:
    void Run();
    void StopWriter();

    TPtyPair FPty;
    TReceiverEncoder FEncoder;
    std::mutex FLock;
    std::condition_variable FWake;
    std::deque<std::vector<uint8_t>> FQueue;
    int FPending = 0;
    bool FStop = false;
    std::thread FThread;
};

// Answers the scanner's message boxes: every box that comes up is recorded
// and answered with the next button caption queued, or with its escape
// button when nothing is queued.
class TBoxAnswerer : public QObject {
public:
    TBoxAnswerer();
    ~TBoxAnswerer() override;
    void Queue(const QString &ButtonCaption) { FAnswers << ButtonCaption; }
    const QStringList &Texts() const { return FTexts; }
    const QStringList &Captions() const { return FCaptions; }
    // Button captions of each box seen, sorted, joined by "|".
    const QStringList &Buttons() const { return FButtons; }
    // The parent widget of each box seen.
    const QList<QWidget *> &Parents() const { return FParents; }
    void Clear()
    {
        FTexts.clear();
        FCaptions.clear();
        FButtons.clear();
        FParents.clear();
    }

private:
    void Poll();
    QTimer *FTimer;
    QStringList FAnswers;
    QStringList FTexts;
    QStringList FCaptions;
    QStringList FButtons;
    QList<QWidget *> FParents;
};

// A temporary current folder for as long as the object lives.
class TTempCwd {
public:
    TTempCwd();
    ~TTempCwd();
    QString Path() const { return FDir.path(); }
    // The scan logs in it ("_???????.log").
    QStringList Logs() const;

private:
    QTemporaryDir FDir;
    QString FOld;
};

// Waits, handling events, until Pred holds or Ms have passed.
bool WaitUntil(const std::function<bool()> &Pred, int Ms = 5000);
// A key press as the keyboard makes it: to the focused control of W's
// window, or to W when nothing there has the focus.
void PressKey(QWidget *W, int Key, Qt::KeyboardModifiers Mods = Qt::NoModifier);
// Rows 1.. of a scanner grid, each row's cell texts joined by Separator.
QStringList GridRows(const TGridView &Grid, QChar Separator);
