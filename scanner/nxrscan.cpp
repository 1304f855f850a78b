/*
 * Builds and runs the scanner's main window. The constructor creates the pages, the receive port
 * and its callbacks, then fills grids, ratings and logs in a fixed order. During a scan the port
 * hands each telegram to TelegramReceived, which logs it, applies the view filter and appends it
 * to the scan list with a parallel rating key. It then refreshes the ratings, any open per-number
 * view and the grid. A full list triggers Rotate, which swaps in a new list and a new log. FMode,
 * FScanning and the ScanState label together say whether a scan runs, and keys are previewed
 * through an application event filter.
 */
#include "scanner/nxrscan.h"
#include "common/utext.h"
#include "widgets/pagecontrol.h"
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStorageInfo>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// SetScanState shows these texts in ScanState, and ScanModeClick and closeEvent compare the label
// against kRunning to learn whether a scan runs while in query mode. Change the label only through
// these constants, or that test breaks.
const char *const kRunning = "Работа";
const char *const kStopped = "Остановлен";
const char *const kStartCaption = "Начать сканирование (F5)";
const char *const kStopCaption = "Остановить сканирование (F5)";
const char *const kLogCreateError = "Ошибка создания файла журнала";

// Column widths of the telegram grids, in percent of the grid's width; the
// contents column is five times the grid, so the grid scrolls sideways.
constexpr int kScanColumnPercent[kTelegramColumns] = {10, 8, 5, 5, 5, 6, 500};

constexpr int kScanRowHeight = 18;

// The label is parented to Parent, so Qt frees it with the page.
QLabel *BoldLabel(const QString &Text, QWidget *Parent)
{
    auto *L = new QLabel(Text, Parent);
    QFont F = L->font();
    F.setBold(true);
    L->setFont(F);
    return L;
}

void SetTextColor(QWidget *W, const QColor &C)
{
    QPalette P = W->palette();
    P.setColor(QPalette::WindowText, C);
    W->setPalette(P);
}

} // namespace

// ------------------------------------------------------------------ creation

TNXRScan::TNXRScan(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("NXRScan"));
    setWindowTitle(U("Сканер радиоэфира версия 2.03"));

    // Boxes and failures of the window's handlers in Russian.
    SetMsgBoxStyle(this, TMsgBoxStyle::Russian);

    // The tabs sit at the bottom. Four of the pages made below are hidden as tabs and are reached
    // only through ShowPage.
    Pages = new TPageControl(this, prHiddenPagesUnselected);
    Pages->setObjectName(QStringLiteral("Pages"));
    Pages->setTabPosition(QTabWidget::South);
    // Each page is parented to Pages and appended as a tab, so the tab order is the order of the
    // calls below, and SelectNextPage cycles in that order.
    auto MakePage = [this](const char *Name, const char *Caption) {
        auto *P = new QWidget(Pages);
        P->setObjectName(QString::fromLatin1(Name));
        Pages->addTab(P, U(Caption));
        return P;
    };
    ScanTS = MakePage("ScanTS", "Сканирование");
    RatingPPK = MakePage("RatingPPK", "Рейтинг ППК");
    RatingPCO = MakePage("RatingPCO", "Рейтинг ПЦО");
    ExecuteTS = MakePage("ExecuteTS", "Обработка");
    ReportTS = MakePage("ReportTS", "Отчет");
    ParamsTS = MakePage("ParamsTS", "Фильтр");
    // The two view pages get empty captions because their tabs are hidden. Their headings come
    // from BuildViewPage.
    RatingPPKViewTS = MakePage("RatingPPKViewTS", "");
    RatingPCOViewTS = MakePage("RatingPCOViewTS", "");
    for (QWidget *Hidden : {ReportTS, ParamsTS, RatingPPKViewTS, RatingPCOViewTS})
        Pages->setTabVisible(Pages->indexOf(Hidden), false);

    auto *Top = new QVBoxLayout(this);
    Top->setContentsMargins(4, 4, 4, 4);
    Top->addWidget(Pages);

    // A 300 ms refresh of work time, free disk space and progress. StartScan starts it and
    // StopScan stops it.
    UpdateInfo = new QTimer(this);
    UpdateInfo->setObjectName(QStringLiteral("UpdateInfo"));
    UpdateInfo->setInterval(300);
    GuardedConnect(UpdateInfo, &QTimer::timeout, this, &TNXRScan::UpdateInfoTimer);

    // The receive path: every telegram and status line comes here.
    FPort = new TRxPort(this);
    FPort->setObjectName(QStringLiteral("VaComm1"));
    // The decoder hands each telegram over by unique_ptr. The destructor clears all three
    // callbacks before closing the port, so none of them reaches a window that is being destroyed.
    FPort->Receiver().OnTelegram = [this](std::unique_ptr<TTelegram> T) { TelegramReceived(std::move(T)); };
    FPort->Receiver().OnStatusLine = [this](const QString &Text) { AddStatusLine(Text); };
    FPort->OnError = [this](const QString &Message) { ReceiveFailed(Message); };

    // An empty scan list before the pages that show it.
    NewScanList();

    // SetColumnWidths and the Init calls below dereference the grids and combo boxes, so every
    // page must be built before them. The scan page's model reads FScanList, which already exists
    // at this point.
    BuildScanPage(ScanTS);
    BuildFilterPage(ParamsTS);
    BuildRatingPage(RatingPPK, true);
    BuildRatingPage(RatingPCO, false);
    BuildViewPage(RatingPPKViewTS, true);
    BuildViewPage(RatingPCOViewTS, false);
    BuildQueryPages(ExecuteTS, ReportTS);

    // Idle, the first port and the first rating period.
    FMode = kModeIdle;
    // StartScan opens currentIndex()+1, so index 0 is opened as port 1.
    COMPort->setCurrentIndex(0);
    RatingTimePPK->setCurrentIndex(0);
    RatingTimePCO->setCurrentIndex(0);

    // Column widths, the filter text and the saved logs; empty ratings and
    // views; the scan page in front.
    SetColumnWidths();
    // Shows the filter read at the end of BuildFilterPage.
    UpdateFilterString();
    // LoadLogs reads the current folder, the same folder whose free space UpdateInfoTimer reports.
    LoadLogs();
    InitPPKRating();
    InitPCORating();
    InitPPKView();
    InitPCOView();
    ShowPage(ScanTS);

    // Handlers of the rating controls, bound once the grids exist.
    GuardedConnect(RatingTimePPK, &QComboBox::currentIndexChanged, this, &TNXRScan::RatingPPKClick);
    GuardedConnect(RatingTimePCO, &QComboBox::currentIndexChanged, this, &TNXRScan::RatingPCOClick);
    GuardedConnect(TlgFromPPKRating, &QCheckBox::toggled, this, &TNXRScan::TlgFromPPKRatingClick);
    GuardedConnect(TlgToPPKRating, &QCheckBox::toggled, this, &TNXRScan::TlgToPPKRatingClick);

    // A fixed window in the middle of the screen.
    setFixedSize(868, 580);
    // With no primary screen, the window keeps its default position.
    if (const QScreen *S = QGuiApplication::primaryScreen())
        move(S->availableGeometry().center() - rect().center());

    // Keyboard preview.
    qApp->installEventFilter(this);
}

TNXRScan::~TNXRScan()
{
    // Removed first, so no key press reaches KeyDown while the members are being torn down.
    qApp->removeEventFilter(this);
    // The report form may outlive the window.
    if (FScanRep) {
        // FScanRep is a QPointer and reads null once the form is gone. While the form lives, its
        // report must lose its callbacks into this window.
        FScanRep->Report->OnNeedData = nullptr;
        FScanRep->Report->BeforePrint = nullptr;
    }
    // The port is closed and the decoder told nobody wants its telegrams.
    FPort->Receiver().OnTelegram = nullptr;
    FPort->Receiver().OnStatusLine = nullptr;
    FPort->OnError = nullptr;
    // Close runs after the callbacks are cleared, so anything raised while the port closes finds
    // no handler.
    FPort->Close();
    // The pages and their grids go before the lists their models read.
    delete Pages;
    Pages = nullptr;
}

void TNXRScan::BuildScanPage(QWidget *Page)
{
    auto *V = new QVBoxLayout(Page);
    V->setContentsMargins(4, 4, 4, 4);
    V->setSpacing(4);

    auto *Row1 = new QHBoxLayout;
    Row1->addWidget(new QLabel(U("Состояние"), Page));
    // Starts as stopped and in red, the same as SetScanState(false).
    ScanState = BoldLabel(U(kStopped), Page);
    ScanState->setObjectName(QStringLiteral("ScanState"));
    ScanState->setAlignment(Qt::AlignCenter);
    ScanState->setMinimumWidth(110);
    ScanState->setAutoFillBackground(false);
    SetTextColor(ScanState, Qt::red);
    Row1->addWidget(ScanState);
    Row1->addSpacing(16);
    Row1->addWidget(new QLabel(U("Номер COM порта"), Page));
    COMPort = new QComboBox(Page);
    COMPort->setObjectName(QStringLiteral("COMPort"));
    // One item per device from kFirstPort to kLastPort. The item's index, plus 1, is the number
    // StartScan opens.
    for (int I = TRxPort::kFirstPort; I <= TRxPort::kLastPort; ++I)
        COMPort->addItem(TRxPort::DeviceName(I));
    Row1->addWidget(COMPort);
    Row1->addStretch(1);
    ScanMode = new QPushButton(U(kStartCaption), Page);
    ScanMode->setObjectName(QStringLiteral("ScanMode"));
    // With TabFocus only, a mouse click does not take the focus away from the grid. F5 reaches the
    // same handler through KeyDown.
    ScanMode->setFocusPolicy(Qt::TabFocus);
    ScanMode->setMinimumWidth(230);
    GuardedConnect(ScanMode, &QPushButton::clicked, this, &TNXRScan::ScanModeClick);
    Row1->addWidget(ScanMode);
    V->addLayout(Row1);

    auto *Row2 = new QHBoxLayout;
    auto AddInfo = [&](const char *Caption, QLabel *&Value, const char *Name, int Width) {
        auto *L = new QLabel(U(Caption), Page);
        L->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        Row2->addWidget(L);
        Value = new QLabel(QStringLiteral(" "), Page);
        Value->setObjectName(QString::fromLatin1(Name));
        Value->setMinimumWidth(Width);
        Row2->addWidget(Value);
    };
    AddInfo("Начало сканирования:", ScanBegin, "ScanBegin", 190);
    AddInfo("Время работы:", WorkTime, "WorkTime", 120);
    AddInfo("Свободное место на диске:", DiskFree, "DiskFree", 90);
    Row2->addStretch(1);
    V->addLayout(Row2);

    // The model asks the window for the count and rows through these lambdas, so it always reads
    // the current FScanList, even after NewScanList replaces it. Row counts are pushed separately
    // with SetRowCount.
    auto *Model = new TTelegramGridModel([this] { return FScanList->Count(); },
                                         [this](int I) -> const TTelegram * { return FScanList->Get(I); }, this);
    ScanGrid = new TGridView(QStringLiteral("ScanGrid"), Model, kScanRowHeight, Page);
    // Fixed at kGridWidth, so the percentage widths in SetColumnWidths match the grid's real
    // width.
    ScanGrid->setFixedWidth(kGridWidth);
    V->addWidget(ScanGrid, 1);

    auto *Row3 = new QHBoxLayout;
    ClearView = new QPushButton(U("Очистить (F4)"), Page);
    ClearView->setObjectName(QStringLiteral("ClearView"));
    ClearView->setFocusPolicy(Qt::TabFocus);
    GuardedConnect(ClearView, &QPushButton::clicked, this, &TNXRScan::ClearViewClick);
    Filter = new QPushButton(U("Фильтр (F6)"), Page);
    Filter->setObjectName(QStringLiteral("Filter"));
    Filter->setFocusPolicy(Qt::TabFocus);
    GuardedConnect(Filter, &QPushButton::clicked, this, &TNXRScan::FilterClick);
    FilterString = new QLineEdit(Page);
    FilterString->setObjectName(QStringLiteral("FilterString"));
    // Read-only. Only UpdateFilterString sets its text.
    FilterString->setReadOnly(true);
    Progress = new QLabel(Page);
    Progress->setObjectName(QStringLiteral("Progress"));
    Progress->setMinimumWidth(90);
    Progress->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Row3->addWidget(ClearView);
    Row3->addWidget(Filter);
    Row3->addWidget(FilterString, 1);
    Row3->addWidget(Progress);
    V->addLayout(Row3);
}

void TNXRScan::BuildFilterPage(QWidget *Page)
{
    auto *V = new QVBoxLayout(Page);
    V->setContentsMargins(12, 12, 12, 12);
    V->addWidget(BoldLabel(U("Параметры фильтрации"), Page));
    auto *G = new QGridLayout;
    FilterMaster = new QCheckBox(U("Номер ПЦО"), Page);
    FilterMaster->setObjectName(QStringLiteral("FilterMaster"));
    MasterNumber = new QLineEdit(Page);
    MasterNumber->setObjectName(QStringLiteral("MasterNumber"));
    FilterClient = new QCheckBox(U("Номер ППК"), Page);
    FilterClient->setObjectName(QStringLiteral("FilterClient"));
    ClientNumber = new QLineEdit(Page);
    ClientNumber->setObjectName(QStringLiteral("ClientNumber"));
    for (QLineEdit *E : {MasterNumber, ClientNumber}) {
        E->setFrame(false);
        E->setFixedWidth(80);
        // Both number edits start disabled, to match their unticked boxes. Ticking a box enables
        // its edit through the toggled handlers below.
        SetEditState(E, false);
    }
    G->addWidget(FilterMaster, 0, 0);
    G->addWidget(MasterNumber, 0, 1);
    G->addWidget(FilterClient, 1, 0);
    G->addWidget(ClientNumber, 1, 1);
    G->setColumnStretch(2, 1);
    V->addLayout(G);
    FilterErrors = new QCheckBox(U("Показывать телеграммы с ошибками"), Page);
    FilterErrors->setObjectName(QStringLiteral("FilterErrors"));
    // Errors are shown by default, the same as TViewFilter's own default, so the first
    // ReadViewFilter changes nothing there.
    FilterErrors->setChecked(true);
    V->addWidget(FilterErrors);
    auto *H = new QHBoxLayout;
    CloseButton = new QPushButton(U("Закрыть"), Page);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    H->addWidget(CloseButton);
    H->addStretch(1);
    V->addLayout(H);
    V->addStretch(1);
    // A disabled edit keeps its text. The filter still receives that text but ignores it while the
    // box is unticked.
    connect(FilterMaster, &QCheckBox::toggled, this,
            [this] { Guarded(this, [this] { SetEditState(MasterNumber, FilterMaster->isChecked()); }); });
    connect(FilterClient, &QCheckBox::toggled, this,
            [this] { Guarded(this, [this] { SetEditState(ClientNumber, FilterClient->isChecked()); }); });
    GuardedConnect(CloseButton, &QPushButton::clicked, this, &TNXRScan::CloseButtonClick);
    // The filter takes the controls as they change; new telegrams meet it as
    // it stands.
    for (QCheckBox *B : {FilterMaster, FilterClient, FilterErrors})
        GuardedConnect(B, &QCheckBox::toggled, this, &TNXRScan::ReadViewFilter);
    for (QLineEdit *E : {MasterNumber, ClientNumber})
        GuardedConnect(E, &QLineEdit::textChanged, this, &TNXRScan::ReadViewFilter);
    // Loads the initial state of the controls into FViewFilter before any telegram can arrive.
    ReadViewFilter();
}

void TNXRScan::BuildRatingPage(QWidget *Page, bool Panels)
{
    auto *V = new QVBoxLayout(Page);
    V->setContentsMargins(8, 8, 8, 8);
    V->addWidget(BoldLabel(Panels ? U("Рейтинг телеграмм ППК из списка сканирования")
                                  : U("Рейтинг телеграмм ПЦО из списка сканирования"),
                           Page));
    auto *H = new QHBoxLayout;
    auto *Model = new TRatingGridModel(Panels ? U("ППК") : U("ПЦО"), this);
    auto *Grid = new TGridView(Panels ? QStringLiteral("PPKRatingGrid") : QStringLiteral("PCORatingGrid"), Model,
                               kScanRowHeight, Page);
    Grid->setFixedWidth(470);
    H->addWidget(Grid);
    auto *Side = new QVBoxLayout;
    Side->addWidget(BoldLabel(U("За время:"), Page));
    auto *Time = new QComboBox(Page);
    Time->setObjectName(Panels ? QStringLiteral("RatingTimePPK") : QStringLiteral("RatingTimePCO"));
    Time->addItems(RatingTimeItems());
    Side->addWidget(Time);
    if (Panels) {
        TlgFromPPKRating = new QCheckBox(U("Телеграммы от ППК"), Page);
        TlgFromPPKRating->setObjectName(QStringLiteral("TlgFromPPKRating"));
        // Telegrams in both directions are counted by default.
        TlgFromPPKRating->setChecked(true);
        TlgToPPKRating = new QCheckBox(U("Телеграммы к ППК"), Page);
        TlgToPPKRating->setObjectName(QStringLiteral("TlgToPPKRating"));
        TlgToPPKRating->setChecked(true);
        Side->addWidget(TlgFromPPKRating);
        Side->addWidget(TlgToPPKRating);
    }
    Side->addStretch(1);
    H->addLayout(Side);
    H->addStretch(1);
    V->addLayout(H, 1);
    // The shared code keeps these widgets in the members of their own side. A double click on a
    // grid opens that side's per-number view.
    if (Panels) {
        PPKRatingGrid = Grid;
        PPKRatingModel = Model;
        RatingTimePPK = Time;
        GuardedConnect(Grid, &QAbstractItemView::doubleClicked, this, &TNXRScan::OpenPPKView);
    } else {
        PCORatingGrid = Grid;
        PCORatingModel = Model;
        RatingTimePCO = Time;
        GuardedConnect(Grid, &QAbstractItemView::doubleClicked, this, &TNXRScan::OpenPCOView);
    }
}

void TNXRScan::BuildViewPage(QWidget *Page, bool Panels)
{
    auto *V = new QVBoxLayout(Page);
    V->setContentsMargins(4, 4, 4, 4);
    auto *H = new QHBoxLayout;
    H->addWidget(BoldLabel(Panels ? U("Просмотр телеграмм ППК №  ") : U("Просмотр телеграмм ПЦО №  "), Page));
    QLabel *Number = BoldLabel(QString(), Page);
    Number->setObjectName(Panels ? QStringLiteral("PPKNumber") : QStringLiteral("PCONumber"));
    Number->setMinimumWidth(40);
    H->addWidget(Number);
    H->addSpacing(20);
    H->addWidget(BoldLabel(U("Всего:"), Page));
    QLabel *Count = BoldLabel(QString(), Page);
    Count->setObjectName(Panels ? QStringLiteral("PPKCount") : QStringLiteral("PCOCount"));
    Count->setMinimumWidth(50);
    H->addWidget(Count);
    H->addStretch(1);
    auto *Close = new QPushButton(U("Закрыть"), Page);
    Close->setObjectName(Panels ? QStringLiteral("CloseRatingPPKView") : QStringLiteral("CloseRatingPCOView"));
    H->addWidget(Close);
    V->addLayout(H);
    auto *Model = new TTextRowsModel(this);
    auto *Grid = new TGridView(Panels ? QStringLiteral("RatingPPKViewGrid") : QStringLiteral("RatingPCOViewGrid"),
                               Model, kScanRowHeight, Page);
    V->addWidget(Grid, 1);
    if (Panels) {
        PPKNumber = Number;
        PPKCount = Count;
        CloseRatingPPKView = Close;
        RatingPPKViewGrid = Grid;
        PPKViewModel = Model;
        GuardedConnect(Close, &QPushButton::clicked, this, &TNXRScan::CloseRatingPPKViewClick);
    } else {
        PCONumber = Number;
        PCOCount = Count;
        CloseRatingPCOView = Close;
        RatingPCOViewGrid = Grid;
        PCOViewModel = Model;
        GuardedConnect(Close, &QPushButton::clicked, this, &TNXRScan::CloseRatingPCOViewClick);
    }
}

// With kGridWidth 840, column 0 gets 840*10/100 = 84 px and column 1 gets 840*8/100 = 67 px after
// integer division. The scan grid and the report grid get the same widths.
void TNXRScan::SetColumnWidths()
{
    for (TGridView *G : {ScanGrid, ReportGrid})
        for (int I = 0; I < kTelegramColumns; ++I)
            G->SetColumnWidth(I, kGridWidth * kScanColumnPercent[I] / 100);
}

void TNXRScan::ShowPage(QWidget *Page)
{
    Pages->setCurrentWidget(Page);
}

bool TNXRScan::PageShown(const QWidget *Page) const
{
    return Pages->currentWidget() == Page;
}

// Steps by +1 going forward, or by N-1 (the same as -1 modulo N) going back, and skips hidden
// tabs. With 8 pages and the hidden ones as the constructor leaves them, going back from index 0
// tries 7, 6, 5 and 4, then stops at 3. After N steps with no visible tab the current page stays.
void TNXRScan::SelectNextPage(bool Forward)
{
    const int N = Pages->count();
    int I = Pages->currentIndex();
    for (int Pass = 0; Pass < N; ++Pass) {
        I = (I + (Forward ? 1 : N - 1)) % N;
        if (Pages->isTabVisible(I)) {
            Pages->setCurrentIndex(I);
            return;
        }
    }
}

// The Base colour is set in all three colour groups. A disabled edit then shows the window's
// button colour and an enabled one its base colour. Both colours come from the window's palette,
// not the edit's.
void TNXRScan::SetEditState(QLineEdit *Edit, bool Enabled)
{
    Edit->setEnabled(Enabled);
    QPalette P = Edit->palette();
    const QColor C = Enabled ? palette().color(QPalette::Active, QPalette::Base)
                             : palette().color(QPalette::Active, QPalette::Button);
    for (auto G : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        P.setColor(G, QPalette::Base, C);
    Edit->setPalette(P);
}

void TNXRScan::SetScanState(bool Running)
{
    ScanState->setText(U(Running ? kRunning : kStopped));
    SetTextColor(ScanState, Running ? QColor(Qt::black) : QColor(Qt::red));
}

// ----------------------------------------------------------- start and stop

void TNXRScan::ScanModeClick()
{
    // In query mode FMode no longer says whether a scan runs, so the label decides: Running counts
    // as scanning, anything else as idle. The button then toggles as usual.
    if (FMode == kModeQuery)
        FMode = ScanState->text() == U(kRunning) ? kModeScan : kModeIdle;
    if (FMode == kModeScan)
        StopScan();
    else
        StartScan();
}

void TNXRScan::StartScan()
{
    // Raises when the port does not open; then nothing else changes.
    // Samples are queued from now on; the port starts decoding 100 ms later.
    FPort->Open(COMPort->currentIndex() + 1);
    // One writer per scan. If it cannot create its file, the start is undone: the port opened
    // above is closed, the writer is dropped, and the mode, label and button stay as they were.
    FLogWriter = std::make_unique<TLogWriter>();
    if (!FLogWriter->Opened()) {
        // Closed before the box, so that nothing arrives while it is shown.
        FPort->Close();
        FLogWriter.reset();
        MessageDlg(this, U(kLogCreateError), TMsgDlgType::mtInformation, mbOK);
        return;
    }
    UpdateInfo->start();
    FScanStart = QDateTime::currentDateTime();
    ScanBegin->setText(SysLongTimeText(FScanStart.time()) + QStringLiteral("  ") +
                       SysShortDateText(FScanStart.date()));
    // Each scan starts with a fresh list, which drops the previous telegrams and their rating
    // keys.
    NewScanList();
    COMPort->setEnabled(false);
    FMode = kModeScan;
    FScanning = true;
    // An empty list is shown with 2 rows, one more than Count()+1 would give: row 0 holds the
    // titles.
    ScanGrid->SetRowCount(2);
    ScanGrid->Repaint();
    ScanMode->setText(U(kStopCaption));
    SetScanState(true);
}

void TNXRScan::StopScan()
{
    FPort->Close();
    UpdateInfo->stop();
    COMPort->setEnabled(true);
    FMode = kModeIdle;
    FScanning = false;
    ScanMode->setText(U(kStartCaption));
    SetScanState(false);
    // With no writer there is nothing to hand over. A writer with records is released before its
    // file is opened as a connected log. An empty writer's file is deleted.
    if (!FLogWriter)
        return;
    if (FLogWriter->RecordsWritten() > 0) {
        const QString Name = FLogWriter->FileName();
        FLogWriter.reset();
        ConnectFinishedLog(Name);
    } else {
        FLogWriter->CloseAndDelete();
        FLogWriter.reset();
    }
}

void TNXRScan::ReceiveFailed(const QString &Message)
{
    // The decoder has stopped: the scan is stopped with it, so that the
    // window never claims a scan that no longer decodes.
    Guarded(this, [this] {
        if (FScanning)
            StopScan();
    });
    // An empty message stops the scan without a box.
    if (!Message.isEmpty())
        MessageDlg(this, Message, TMsgDlgType::mtError, mbOK);
}

void TNXRScan::LogCreateFailed()
{
    // The port is closed first, so that nothing is decoded or added while
    // the box is shown; then the scan stops as the user would stop it (the
    // failed writer deletes and connects nothing).
    FPort->Close();
    MessageDlg(this, U(kLogCreateError), TMsgDlgType::mtInformation, mbOK);
    if (FScanning)
        StopScan();
}

void TNXRScan::ConnectFinishedLog(const QString &FileName)
{
    auto Reader = std::make_unique<TLogReader>(FileName);
    if (Reader->Valid()) {
        AddLogReader(std::move(Reader));
        return;
    }
    // A rotation hands its log over from inside the decoder's telegram
    // handler while the scan goes on: the box waits for the event loop.
    const QString Text = LogOpenErrorText(FileName);
    // The text is worked out now and captured by value. The box is tied to this window's context,
    // so it never appears if the window is destroyed first.
    QTimer::singleShot(0, this, [this, Text] { MessageDlg(this, Text, TMsgDlgType::mtError, mbOK); });
}

void TNXRScan::AddLogReader(std::unique_ptr<TLogReader> Reader)
{
    // Ordered by begin time; equal times keep the order of connecting.
    auto It = FLogReaders.begin();
    // The test is <=, so ties go after existing logs. With begin times 10, 20, 20, a new 20 goes
    // last and a new 15 goes between 10 and the first 20.
    while (It != FLogReaders.end() && (*It)->BeginTime() <= Reader->BeginTime())
        ++It;
    FLogReaders.insert(It, std::move(Reader));
    FillLogList();
}

// ------------------------------------------------------------- new telegrams

void TNXRScan::TelegramReceived(std::unique_ptr<TTelegram> T)
{
    // A null telegram is dropped before it reaches the log or the list.
    if (!T)
        return;
    // Every decoded telegram is logged, the faulty and the filtered ones too.
    if (FLogWriter)
        FLogWriter->Write(*T);
    if (PassesViewFilter(*T))
        AddToScanView(std::move(T));
}

bool TNXRScan::PassesViewFilter(const TTelegram &T) const
{
    return FViewFilter.Passes(T);
}

void TNXRScan::ReadViewFilter()
{
    // Runs on every toggle and keystroke. TViewFilter parses the texts here, so a half-typed
    // number filters out every telegram until it converts.
    FViewFilter.SetMaster(FilterMaster->isChecked(), MasterNumber->text());
    FViewFilter.SetClient(FilterClient->isChecked(), ClientNumber->text());
    FViewFilter.SetShowErrors(FilterErrors->isChecked());
}

bool TNXRScan::AddToList(std::unique_ptr<TTelegram> &T)
{
    // The key is made before Add, because a successful Add empties T. A key is pushed only on
    // success, so FRateKeys stays index-aligned with FScanList.
    const TRateKey K = MakeRateKey(*T);
    if (!FScanList->Add(T))
        return false;
    FRateKeys.push_back(K);
    return true;
}

void TNXRScan::NewScanList()
{
    // Replacing the pointer frees the old list and all its telegrams. The reserve means push_back
    // never reallocates while the list fills.
    FScanList = std::make_unique<TTelegramList>(kScanListCapacity);
    FRateKeys.clear();
    FRateKeys.reserve(kScanListCapacity);
}

void TNXRScan::AddToScanView(std::unique_ptr<TTelegram> T)
{
    // Tlg is read only before Rotate, while the telegram is still held either by the list or by T.
    const TTelegram &Tlg = *T;
    AddToList(T); // a full list leaves T with us and sets Overflow
    UpdatePPKRating();
    UpdatePCORating();
    if (PageShown(RatingPPKViewTS) && Tlg.GetClient() == FViewedPPK)
        AppendToPPKView(Tlg);
    if (PageShown(RatingPCOViewTS) && Tlg.GetMaster() == FViewedPCO)
        AppendToPCOView(Tlg);
    // A full list rotates on the first refused telegram, so a scan list holds at most
    // kScanListCapacity (5000) entries before it is replaced with an empty one.
    if (FScanList->Overflow()) {
        Rotate();
        return; // T, refused by the list, is freed here
    }
    // Count()+1 rows, because row 0 is the title row (see ScanCellText).
    ScanGrid->SetRowCount(FScanList->Count() + 1);
    ScanGrid->Repaint();
}

// Runs inside the telegram handler while the scan goes on. The old writer's file is connected as a
// finished log, and a new writer takes over the rest of the scan. If the new writer fails,
// LogCreateFailed closes the port and stops the scan.
void TNXRScan::Rotate()
{
    NewScanList();
    InitPPKRating();
    InitPCORating();
    ScanGrid->SetRowCount(2);
    ScanGrid->Repaint();
    if (FLogWriter) {
        const QString Name = FLogWriter->FileName();
        FLogWriter.reset();
        ConnectFinishedLog(Name);
    }
    FLogWriter = std::make_unique<TLogWriter>();
    if (!FLogWriter->Opened())
        LogCreateFailed();
}

void TNXRScan::AddStatusLine(const QString &Text)
{
    // Status lines skip both the log and the view filter, and they never rotate the list. A full
    // list drops them but sets Overflow, so the next telegram that passes the filter triggers
    // Rotate.
    std::unique_ptr<TTelegram> T = TMessageTlg::CreateMessage(Text);
    AddToList(T); // refused by a full list: freed here
    ScanGrid->SetRowCount(FScanList->Count() + 1);
    ScanGrid->Repaint();
}

void TNXRScan::ClearViewClick()
{
    // The list is cleared in place, which also resets Overflow, and its keys are cleared with it
    // so the two stay aligned. The log and a running scan carry on.
    FScanList->Clear();
    FRateKeys.clear();
    ScanGrid->SetRowCount(2);
    ScanGrid->Repaint();
    InitPPKRating();
    InitPCORating();
}

// -------------------------------------------------------------------- filter

void TNXRScan::FilterClick()
{
    ShowPage(ParamsTS);
}

void TNXRScan::CloseButtonClick()
{
    ShowPage(ScanTS);
    // The filter already follows the controls. Only the displayed text changes here, so
    // FilterString is refreshed only when the filter page is closed.
    UpdateFilterString();
}

void TNXRScan::UpdateFilterString()
{
    FilterString->setText(FViewFilter.Text());
}

// ------------------------------------------------------------------- display

QString TNXRScan::ScanCellText(int Column, int Row) const
{
    // Row 0 is the title row whatever the list holds, and a column out of range gets an empty
    // title. All other rows come from the grid.
    if (Row == 0)
        return Column >= 0 && Column < kTelegramColumns ? TelegramColumnTitles()[Column] : QString();
    return ScanGrid->Grid()->CellText(Column, Row);
}

QString TNXRScan::WorkTimeText(qint64 Ms)
{
    constexpr qint64 kHour = 3600000;
    constexpr qint64 kDay = 24 * kHour;
    // A negative span is shown as zero.
    if (Ms < 0)
        Ms = 0;
    const qint64 H = Ms / kHour;
    const QString Time = SysLongTimeText(QTime::fromMSecsSinceStartOfDay(int(Ms % kDay)));
    // For 90,000,000 ms, H = 25 > 23, so the text is "1", then "сут. ", then the time of
    // 90,000,000 % 86,400,000 = 3,600,000 ms, which is 01:00:00 in the system's long format.
    if (H > 23)
        return QString::number(H / 24) + U("сут. ") + Time;
    return Time;
}

void TNXRScan::UpdateInfoTimer()
{
    WorkTime->setText(WorkTimeText(FScanStart.msecsTo(QDateTime::currentDateTime())));
    const QStorageInfo Disk(QDir::currentPath());
    // Free space is given in whole mebibytes (bytes / 1,048,576, rounded down) on the volume that
    // holds the current folder.
    DiskFree->setText(QString::number(Disk.bytesAvailable() / 1048576) + QStringLiteral(" M"));
    // The current row over the data rows. RowCount()-1 leaves out the title row.
    Progress->setText(QString::number(ScanGrid->Row()) + QStringLiteral("/") +
                      QString::number(ScanGrid->RowCount() - 1));
}

// --------------------------------------------------------------- keys, close

bool TNXRScan::KeyDown(int Key, Qt::KeyboardModifiers Mods)
{
    // Returns true when the key was handled, and eventFilter then swallows it. The checks run in
    // order and the first match wins, so Ctrl+Tab works on every page.
    const bool Enter = Key == Qt::Key_Return || Key == Qt::Key_Enter;
    if ((Mods & Qt::ControlModifier) && (Key == Qt::Key_Tab || Key == Qt::Key_Backtab)) {
        // Only the pages with a tab take part.
        SelectNextPage(Key == Qt::Key_Tab && !(Mods & Qt::ShiftModifier));
        return true;
    }
    // Escape closes the window only from the scan page while idle. In scan or query mode it is not
    // handled here.
    if (PageShown(ScanTS) && FMode == kModeIdle && Key == Qt::Key_Escape) {
        close();
        return true;
    }
    if (PageShown(RatingPPK) && (Enter || Key == Qt::Key_F3)) {
        Guarded(this, [this] { OpenPPKView(); });
        return true;
    }
    if (PageShown(RatingPCO) && (Enter || Key == Qt::Key_F3)) {
        Guarded(this, [this] { OpenPCOView(); });
        return true;
    }
    if (PageShown(RatingPPKViewTS) && Key == Qt::Key_Escape) {
        Guarded(this, [this] { CloseRatingPPKViewClick(); });
        return true;
    }
    if (PageShown(RatingPCOViewTS) && Key == Qt::Key_Escape) {
        Guarded(this, [this] { CloseRatingPCOViewClick(); });
        return true;
    }
    if (PageShown(ParamsTS) && Key == Qt::Key_Escape) {
        // The page's cancel button.
        CloseButton->click();
        return true;
    }
    if (PageShown(ExecuteTS) && Enter) {
        // The page's default button, unless another button has the focus.
        auto *Focused = qobject_cast<QPushButton *>(QApplication::focusWidget());
        // If another enabled button of this window has the focus, Enter clicks it; a disabled one
        // swallows Enter. Otherwise RunQuery runs if it is enabled. Enter is consumed on this page
        // in every case.
        if (Focused && Focused != RunQuery && Focused->window() == this) {
            if (Focused->isEnabled())
                Focused->click();
        } else if (RunQuery->isEnabled()) {
            RunQuery->click();
        }
        return true;
    }
    if (PageShown(ReportTS) && Key == Qt::Key_Escape) {
        // The page's cancel button.
        CloseReport->click();
        return true;
    }
    if (PageShown(ScanTS)) {
        switch (Key) {
        case Qt::Key_F2:
            ScanGrid->setFocus();
            return true;
        case Qt::Key_F4:
            Guarded(this, [this] { ClearViewClick(); });
            return true;
        case Qt::Key_F5:
            Guarded(this, [this] { ScanModeClick(); });
            return true;
        case Qt::Key_F6:
            Guarded(this, [this] { FilterClick(); });
            return true;
        default:
            break;
        }
    }
    return false;
}

bool TNXRScan::eventFilter(QObject *O, QEvent *E)
{
    // The filter sits on the whole application, so only key presses aimed at widgets in this
    // window go on.
    if (E->type() != QEvent::KeyPress || !O->isWidgetType())
        return false;
    auto *W = static_cast<QWidget *>(O);
    if (W->window() != this)
        return false;
    // A modal box of ours gets its keys itself.
    if (QWidget *Modal = QApplication::activeModalWidget(); Modal && Modal != this)
        return false;
    // A key climbs from the focused control to its parents; it is previewed
    // once, where it started.
    const QWidget *Focus = QApplication::focusWidget();
    if (Focus && Focus != W && W->isAncestorOf(Focus))
        return false;
    const auto *K = static_cast<QKeyEvent *>(E);
    // A true result consumes the key before the focused control sees it.
    return KeyDown(K->key(), K->modifiers());
}

void TNXRScan::closeEvent(QCloseEvent *E)
{
    bool Close = false;
    Guarded(this, [&] {
        // The same running test as in ScanModeClick, where in query mode the label decides. A
        // running scan blocks closing with an error box.
        if (FMode == kModeScan || (FMode == kModeQuery && ScanState->text() == U(kRunning))) {
            MessageDlg(this, U("Ошибка: Для выхода из программы необходимо остановить сканирование"),
                           TMsgDlgType::mtError, mbOK);
            return;
        }
        // Only Yes closes the window. No, Cancel or dismissing the box keeps it open.
        Close = MessageDlg(this, U("Выйти из программы?"), TMsgDlgType::mtInformation, mbYes | mbNo | mbCancel) ==
                mrYes;
    });
    if (Close) {
        // A query still reading ends with the window.
        FStopQuery = true;
        E->accept();
    } else {
        E->ignore();
    }
}
