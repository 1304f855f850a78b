/*
 * Builds the helpers the scanner tests share: radio frames and telegrams from their fields,
 * receiver byte streams, a receiver that writes queued byte blocks to a pseudo-terminal from its
 * own thread, a timer that records and answers modal message boxes, a switch of the working
 * folder, and grid and key helpers. SendRaw queues a block and counts it as pending. The writer
 * thread takes blocks in order and lowers the count once a block is done, which WaitSent waits
 * for. HangUp stops and joins the writer before it closes the master side.
 */
#include "tests/scanner/scanfixture.h"
#include "scanner/scangrid.h"
#include "tests/support/radioframes.h"
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

TFrame KavoBytes(int Station, uint8_t Flags, int Panel, uint8_t Data)
{
    return radio::KavoFrame(Station, Flags, Panel, Data);
}

TFrame VlnxBytes(int Station, uint8_t Flags, int Panel, const TFrame &Data)
{
    return radio::VlnxFrame(Station, Flags, Panel, Data);
}

std::unique_ptr<TTelegram> FrameTelegram(const TFrame &F)
{
    return radio::FrameTelegram(F);
}

std::unique_ptr<TTelegram> KavoTelegram(int Station, uint8_t Flags, int Panel, uint8_t Data)
{
    return FrameTelegram(KavoBytes(Station, Flags, Panel, Data));
}

std::unique_ptr<TTelegram> KavoTelegramAt(int Station, uint8_t Flags, int Panel, uint8_t Data, TDateTime Time)
{
    const auto S = radio::ToSamples(KavoBytes(Station, Flags, Panel, Data));
    // Goes through the sample form and CreateFromLog, so the telegram is made with the given Time.
    return TKAVOTlg::CreateFromLog(S.data(), int32_t(S.size()), Time);
}

// ----------------------------------------------------------- receiver stream

namespace {
// The receiver bytes of E's samples, bit 7 going on from where the previous
// bytes left it.
std::vector<uint8_t> StreamBytes(const radio::TRxStreamEncoder &E, bool &Bit7)
{
    const QByteArray S = E.Stream(Bit7);
    // An odd byte count leaves bit 7 the other way for the next call: three bytes begun at false
    // leave it true.
    if (S.size() & 1)
        Bit7 = !Bit7;
    const auto *P = reinterpret_cast<const uint8_t *>(S.constData());
    return std::vector<uint8_t>(P, P + S.size());
}
} // namespace

std::vector<uint8_t> TReceiverEncoder::Samples(const std::vector<std::pair<uint8_t, uint8_t>> &S)
{
    radio::TRxStreamEncoder E;
    for (const auto &X : S)
        E.Sample(X.first, X.second);
    // FBit7 lives in the encoder, so streams from successive Samples and Frames calls join up when
    // sent one after another.
    return StreamBytes(E, FBit7);
}

std::vector<uint8_t> TReceiverEncoder::Frames(const std::vector<TFrame> &List)
{
    radio::TRxStreamEncoder E;
    for (const TFrame &F : List)
        E.Zeros(8).Frame(F);
    return StreamBytes(E, FBit7);
}

// ------------------------------------------------------------- TSimReceiver

TSimReceiver::TSimReceiver(int ComNumber) : FPty(ComNumber)
{
    // A full terminal must not hold the writer when the port is closed.
    if (FPty.IsOpen())
        ::fcntl(FPty.MasterFd(), F_SETFL, ::fcntl(FPty.MasterFd(), F_GETFL) | O_NONBLOCK);
    // The thread starts only after the descriptor is made nonblocking, since Run writes to it at
    // once.
    FThread = std::thread([this] { Run(); });
}

TSimReceiver::~TSimReceiver()
{
    StopWriter();
}

void TSimReceiver::StopWriter()
{
    {
        std::lock_guard<std::mutex> G(FLock);
        FStop = true;
    }
    // Join waits for Run to return, which it does at its next check of FStop: between pieces or
    // while idle.
    FWake.notify_all();
    if (FThread.joinable())
        FThread.join();
}

void TSimReceiver::HangUp()
{
    StopWriter();
    // Closing only after the join keeps Run from writing to a closed descriptor.
    FPty.CloseMaster();
}

void TSimReceiver::SendRaw(std::vector<uint8_t> Bytes)
{
    {
        std::lock_guard<std::mutex> G(FLock);
        FQueue.push_back(std::move(Bytes));
        // FPending counts blocks queued or in progress. Run lowers it only after a whole block, or
        // after a write error ends that block.
        ++FPending;
    }
    FWake.notify_all();
}

bool TSimReceiver::WaitSent(int Ms)
{
    return WaitUntil(
        [this] {
            std::lock_guard<std::mutex> G(FLock);
            return FPending == 0;
        },
        Ms);
}

void TSimReceiver::Run()
{
    for (;;) {
        std::vector<uint8_t> Next;
        {
            std::unique_lock<std::mutex> G(FLock);
            // A stop takes priority over queued blocks. They stay unwritten and FPending keeps
            // counting them, so WaitSent then times out.
            FWake.wait(G, [this] { return FStop || !FQueue.empty(); });
            if (FStop)
                return;
            Next = std::move(FQueue.front());
            FQueue.pop_front();
        }
        // Written in pieces, so that a stop request is seen soon.
        size_t Done = 0;
        while (Done < Next.size()) {
            {
                std::lock_guard<std::mutex> G(FLock);
                if (FStop)
                    return;
            }
            // Pieces of at most 512 bytes: a 1300-byte block goes as 512, 512 and 276.
            const size_t N = std::min<size_t>(512, Next.size() - Done);
            const ssize_t W = ::write(FPty.MasterFd(), Next.data() + Done, N);
            if (W < 0) {
                if (errno == EINTR)
                    continue;
                // EAGAIN comes from O_NONBLOCK while the terminal is full; the loop sleeps 1 ms
                // and retries, checking FStop again.
                if (errno == EAGAIN) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    continue;
                }
                // Any other error drops the rest of the block, which is still counted as sent.
                break;
            }
            Done += size_t(W);
        }
        std::lock_guard<std::mutex> G(FLock);
        --FPending;
    }
}

// ------------------------------------------------------------- TBoxAnswerer

TBoxAnswerer::TBoxAnswerer() : FTimer(new QTimer(this))
{
    // Polled every 5 ms, because a box's own event loop keeps running the timer.
    FTimer->setInterval(5);
    connect(FTimer, &QTimer::timeout, this, &TBoxAnswerer::Poll);
    FTimer->start();
}

TBoxAnswerer::~TBoxAnswerer() = default;

void TBoxAnswerer::Poll()
{
    auto *Box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    // The property keeps a box from being recorded and answered twice while its queued click is
    // still waiting.
    if (!Box || !Box->isVisible() || Box->property("answered").toBool())
        return;
    Box->setProperty("answered", true);
    FTexts << Box->text();
    FCaptions << Box->windowTitle();
    FParents << Box->parentWidget();
    QStringList Names;
    for (QAbstractButton *B : Box->buttons())
        Names << B->text();
    // Sorted, so the text does not depend on button order: "No|Yes".
    Names.sort();
    FButtons << Names.join(QLatin1Char('|'));
    // Answers are used one per box, in order; an answer that names no button falls back to the
    // escape button, and a box with neither is rejected.
    QAbstractButton *Target = Box->escapeButton();
    if (!FAnswers.isEmpty()) {
        const QString Want = FAnswers.takeFirst();
        for (QAbstractButton *B : Box->buttons())
            if (B->text() == Want)
                Target = B;
    }
    // Queued, so the click runs after Poll returns, inside the box's loop.
    if (Target)
        QMetaObject::invokeMethod(Target, "click", Qt::QueuedConnection);
    else
        QMetaObject::invokeMethod(Box, "reject", Qt::QueuedConnection);
}

// ------------------------------------------------------------------ others

TTempCwd::TTempCwd() : FOld(QDir::currentPath())
{
    QDir::setCurrent(FDir.path());
}

TTempCwd::~TTempCwd()
{
    QDir::setCurrent(FOld);
}

QStringList TTempCwd::Logs() const
{
    // Only files named "_" plus seven characters with ".log", sorted by name.
    return QDir(FDir.path()).entryList({QStringLiteral("_???????.log")}, QDir::Files, QDir::Name);
}

bool WaitUntil(const std::function<bool()> &Pred, int Ms)
{
    return QTest::qWaitFor(Pred, Ms);
}

void PressKey(QWidget *W, int Key, Qt::KeyboardModifiers Mods)
{
    QWidget *Target = QApplication::focusWidget();
    // With no focus, or with focus in another window, the key goes to W itself.
    if (!Target || Target->window() != W->window())
        Target = W;
    QTest::keyClick(Target, Qt::Key(Key), Mods);
}

QStringList GridRows(const TGridView &Grid, QChar Separator)
{
    QStringList R;
    // Starts at row 1, so row 0 of the grid is not returned.
    for (int Row = 1; Row < Grid.RowCount(); ++Row) {
        QStringList Cells;
        for (int C = 0; C < Grid.model()->columnCount(); ++C)
            Cells << Grid.Grid()->CellText(C, Row);
        R << Cells.join(Separator);
    }
    return R;
}
