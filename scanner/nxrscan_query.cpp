// The processing page: connected logs, the query over them, the report page
// with the query result, the printed report and the text export.
#include "scanner/nxrscan.h"
#include "common/systext.h"
#include "common/savewhole.h"
#include "common/utext.h"
#include "scanner/scanrep.h"
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <climits>

namespace {

// Row height of the report grid, in pixels; the log grid has its own constant so the two can
// differ.
constexpr int kReportRowHeight = 16;
constexpr int kLogRowHeight = 16;
// Designed widths of the log grid's name, begin and end columns; LoadLogs widens only the two time
// columns, and only when the font needs more room.
constexpr int kLogColumnWidths[3] = {260, 110, 110};

// Names of the quick date items, in the order of TQuickDate.
const char *const kQuickDateNames[kQuickDateCount] = {
    "PopupNow",
    "PopupHourBefore",
    "PopupFourHoursBefore",
    "PopupYesterday",
    "PopupDayBeforeYesterday",
    "PopupWeekBefore",
    "PopupMonthBefore",
};

// Copies the label's own font before setting it bold, so the label keeps the family and size it
// inherits and changes only in weight.
QLabel *BoldLabel(const QString &Text, QWidget *Parent)
{
    auto *L = new QLabel(Text, Parent);
    QFont F = L->font();
    F.setBold(true);
    L->setFont(F);
    return L;
}

// Qt::TabFocus lets the button take focus by Tab but not by a click, so clicking it leaves focus
// where it was, for example in a grid.
QPushButton *Button(const char *Name, const QString &Caption, QWidget *Parent)
{
    auto *B = new QPushButton(Caption, Parent);
    B->setObjectName(QString::fromLatin1(Name));
    B->setFocusPolicy(Qt::TabFocus);
    return B;
}

// The same name, letter case of Latin letters aside.
bool SameTextLatin(const QString &A, const QString &B)
{
    // Different lengths can never match, so they fail before any character is looked at.
    if (A.size() != B.size())
        return false;
    for (qsizetype I = 0; I < A.size(); ++I) {
        char16_t X = A[I].unicode();
        char16_t Y = B[I].unicode();
        // Only a to z are folded, by subtracting 32 to reach A to Z, so "Log.LOG" matches
        // "log.log" while letters outside that range, Cyrillic ones included, must match exactly.
        if (X >= u'a' && X <= u'z')
            X = char16_t(X - 32);
        if (Y >= u'a' && Y <= u'z')
            Y = char16_t(Y - 32);
        if (X != Y)
            return false;
    }
    return true;
}

// Both names lead to the same file (through links or other spellings of
// the path).
bool SameFile(const QString &A, const QString &B)
{
    // canonicalFilePath is empty for a file that does not exist, so the emptiness check keeps two
    // missing files from counting as the same one even when their names are equal.
    const QString CA = QFileInfo(A).canonicalFilePath();
    return !CA.isEmpty() && CA == QFileInfo(B).canonicalFilePath();
}

QString LogTimeText(TDateTime T)
{
    // The system's short date and long time joined by one space; LoadLogs measures this same form
    // to size the time columns.
    const QDateTime D = DateTimeToQt(T);
    return SysShortDateText(D.date()) + QLatin1Char(' ') + SysLongTimeText(D.time());
}

} // namespace

// The connected-log grid: file name, begin and end, as FillLogList wrote them.
class TLogListModel : public TGridModel {
public:
    using TRow = std::array<QString, 3>;
    explicit TLogListModel(QObject *Parent)
        : TGridModel({U("Имя файла"), U("Начало"), U("Конец")}, Parent)
    {
    }
    // Takes the rows by value and moves them in, then repaints, so the grid never shows a mix of
    // old and new rows.
    void SetRows(std::vector<TRow> Rows)
    {
        FRows = std::move(Rows);
        Repaint();
    }
    QString CellText(int Column, int Row) const override
    {
        // Grid row 0 is the header, so grid row 1 shows FRows[0]; an index or column outside the
        // data gives an empty cell instead of failing.
        const int I = Row - 1;
        if (I < 0 || I >= int(FRows.size()) || Column < 0 || Column >= 3)
            return QString();
        return FRows[size_t(I)][size_t(Column)];
    }

private:
    // One entry per connected log, in the order of FLogReaders, so grid row N belongs to
    // FLogReaders[N - 1].
    std::vector<TRow> FRows;
};

// ----------------------------------------------------------------- pages

void TNXRScan::BuildQueryPages(QWidget *Execute, QWidget *Report)
{
    // -- processing page
    auto *E = new QVBoxLayout(Execute);
    E->setContentsMargins(8, 8, 8, 8);
    E->setSpacing(8);

    GroupBox1 = new QGroupBox(U("Подключенные журналы"), Execute);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto *G1 = new QHBoxLayout(GroupBox1);
    // LoadLogs, FillLogList and RemoveLogClick use LogList and LogListModel, so this method must
    // run before any of them.
    LogListModel = new TLogListModel(this);
    LogList = new TGridView(QStringLiteral("LogList"), LogListModel, kLogRowHeight, GroupBox1);
    // The cells draw their text 2 pixels below the row's top: a font taller
    // than the designed rows allow would lose the "_" that begins every log
    // name and the descenders, so the rows grow with the font.
    LogList->verticalHeader()->setDefaultSectionSize(
        std::max(kLogRowHeight, LogList->fontMetrics().height() + 4));
    // The three designed widths plus 24 pixels of margin: 260 + 110 + 110 + 24 gives a minimum of
    // 504 pixels.
    LogList->setMinimumWidth(kLogColumnWidths[0] + kLogColumnWidths[1] + kLogColumnWidths[2] + 24);
    G1->addWidget(LogList, 1);
    auto *LogButtons = new QVBoxLayout;
    AddLog = Button("AddLog", U("Добавить..."), GroupBox1);
    RemoveLog = Button("RemoveLog", U("Удалить"), GroupBox1);
    AddLog->setMinimumWidth(110);
    RemoveLog->setMinimumWidth(110);
    LogButtons->addWidget(AddLog);
    LogButtons->addWidget(RemoveLog);
    LogButtons->addStretch(1);
    G1->addLayout(LogButtons);
    E->addWidget(GroupBox1, 1);

    ReportParams = new QGroupBox(U("Параметры отчета"), Execute);
    ReportParams->setObjectName(QStringLiteral("ReportParams"));
    auto *G2 = new QGridLayout(ReportParams);
    G2->setHorizontalSpacing(6);
    // Builds one time-bound row (label, date, quick-date button, hours, minutes) across grid
    // columns 0 to 7 and hands each widget back through the reference parameters into the members.
    auto MakeBound = [&](int Row, const char *Caption, const char *DateName, const char *HoursName,
                         const char *MinName, const char *QuickName, QDateEdit *&Date, QSpinBox *&Hours,
                         QSpinBox *&Min, QPushButton *&Quick) {
        G2->addWidget(new QLabel(U(Caption), ReportParams), Row, 0);
        Date = new QDateEdit(QDate::currentDate(), ReportParams);
        Date->setObjectName(QString::fromLatin1(DateName));
        Date->setCalendarPopup(true);
        Date->setMinimumWidth(110);
        G2->addWidget(Date, Row, 1);
        Quick = Button(QuickName, QStringLiteral("..."), ReportParams);
        Quick->setFixedWidth(28);
        G2->addWidget(Quick, Row, 2);
        G2->addWidget(new QLabel(U("Время"), ReportParams), Row, 3, Qt::AlignRight);
        Hours = new QSpinBox(ReportParams);
        Hours->setObjectName(QString::fromLatin1(HoursName));
        // The hour range 0 to 23 and the minute range 0 to 59 keep every value in the range that
        // ReportMoment receives.
        Hours->setRange(0, 23);
        Hours->setFixedWidth(56);
        G2->addWidget(Hours, Row, 4);
        G2->addWidget(new QLabel(U("часов"), ReportParams), Row, 5);
        Min = new QSpinBox(ReportParams);
        Min->setObjectName(QString::fromLatin1(MinName));
        Min->setRange(0, 59);
        Min->setFixedWidth(56);
        G2->addWidget(Min, Row, 6);
        G2->addWidget(new QLabel(U("мин."), ReportParams), Row, 7);
    };
    // Both date edits start at today and both spin boxes at their minimum of 0, so the begin bound
    // is 00:00.
    MakeBound(0, "Начальная дата", "rDateBegin", "rHoursBegin", "rMinBegin", "QuickSelBegin", rDateBegin,
              rHoursBegin, rMinBegin, QuickSelBegin);
    MakeBound(1, "Конечная дата", "rDateEnd", "rHoursEnd", "rMinEnd", "QuickSelEnd", rDateEnd, rHoursEnd, rMinEnd,
              QuickSelEnd);
    // The whole of today at start.
    rHoursEnd->setValue(23);
    rMinEnd->setValue(59);
    // Builds a check box with its number edit; the edit starts disabled and is switched only by
    // the check box handlers.
    auto MakeNumber = [&](int Row, const char *Caption, const char *BoxName, const char *EditName, QCheckBox *&Box,
                          QLineEdit *&Edit) {
        Box = new QCheckBox(U(Caption), ReportParams);
        Box->setObjectName(QString::fromLatin1(BoxName));
        G2->addWidget(Box, Row, 0);
        Edit = new QLineEdit(ReportParams);
        Edit->setObjectName(QString::fromLatin1(EditName));
        Edit->setFrame(false);
        Edit->setFixedWidth(80);
        SetEditState(Edit, false);
        G2->addWidget(Edit, Row, 1);
    };
    MakeNumber(2, "Номер ПЦО", "rUseMaster", "rMasterNumber", rUseMaster, rMasterNumber);
    MakeNumber(3, "Номер ППК", "rUseClient", "rClientNumber", rUseClient, rClientNumber);
    rShowErrors = new QCheckBox(U("Показывать телеграммы с ошибками"), ReportParams);
    rShowErrors->setObjectName(QStringLiteral("rShowErrors"));
    // Telegrams with errors are shown by default; the box spans six columns, and the stretch on
    // column 8 keeps every control to the left.
    rShowErrors->setChecked(true);
    G2->addWidget(rShowErrors, 4, 0, 1, 6);
    G2->setColumnStretch(8, 1);
    E->addWidget(ReportParams);

    auto *Bottom = new QHBoxLayout;
    // The gauge stays hidden until a query runs; its range and value are set in RunQueryClick.
    ReportState = new QProgressBar(Execute);
    ReportState->setObjectName(QStringLiteral("ReportState"));
    ReportState->setTextVisible(false);
    {
        QPalette P = ReportState->palette();
        P.setColor(QPalette::Highlight, QColor(0, 0, 128)); // navy
        ReportState->setPalette(P);
    }
    ReportState->hide();
    RunQuery = Button("RunQuery", U("Выполнить"), Execute);
    RunQuery->setMinimumWidth(110);
    // The gauge sits in a fixed place, so the button does not move when it
    // appears.
    auto *GaugeSlot = new QWidget(Execute);
    auto *GaugeLayout = new QHBoxLayout(GaugeSlot);
    GaugeLayout->setContentsMargins(0, 0, 0, 0);
    GaugeLayout->addWidget(ReportState);
    // A fixed 480-pixel slot, as high as the button, so showing or hiding the gauge never changes
    // the row's size.
    GaugeSlot->setFixedWidth(480);
    GaugeSlot->setFixedHeight(RunQuery->sizeHint().height());
    Bottom->addWidget(GaugeSlot);
    Bottom->addStretch(1);
    Bottom->addWidget(RunQuery);
    E->addLayout(Bottom);

    // One menu serves both bounds; its Tag property holds which bound opened it, 0 for the begin
    // and 1 for the end, as set by QuickSel and read by QuickDateClick.
    SelDate = new QMenu(this);
    SelDate->setObjectName(QStringLiteral("SelDate"));
    SelDate->setProperty("Tag", 0);
    // Captions, kQuickDateNames and Handlers are all indexed by the same I, so all three must keep
    // the TQuickDate order.
    const QStringList Captions = QuickDateCaptions();
    using THandler = void (TNXRScan::*)();
    static const THandler Handlers[kQuickDateCount] = {
        &TNXRScan::PopupNowClick,         &TNXRScan::PopupHourBeforeClick,         &TNXRScan::PopupFourHoursBeforeClick,
        &TNXRScan::PopupYesterdayClick,   &TNXRScan::PopupDayBeforeYesterdayClick, &TNXRScan::PopupWeekBeforeClick,
        &TNXRScan::PopupMonthBeforeClick,
    };
    for (int I = 0; I < kQuickDateCount; ++I) {
        QAction *A = SelDate->addAction(Captions[I]);
        A->setObjectName(QString::fromLatin1(kQuickDateNames[I]));
        const THandler H = Handlers[I];
        // H is captured by value, so each action calls its own handler, routed through Guarded
        // like the GuardedConnect connections below.
        connect(A, &QAction::triggered, this, [this, H] { Guarded(this, [this, H] { (this->*H)(); }); });
    }

    GuardedConnect(AddLog, &QPushButton::clicked, this, &TNXRScan::AddLogClick);
    GuardedConnect(RemoveLog, &QPushButton::clicked, this, &TNXRScan::RemoveLogClick);
    GuardedConnect(rUseMaster, &QCheckBox::toggled, this, &TNXRScan::rUseMasterClick);
    // Both the check box and any edit of the number call the same handler, which only sets the
    // edit's state from the check box.
    GuardedConnect(rUseClient, &QCheckBox::toggled, this, &TNXRScan::rClientNumberChange);
    GuardedConnect(rClientNumber, &QLineEdit::textChanged, this, &TNXRScan::rClientNumberChange);
    GuardedConnect(QuickSelBegin, &QPushButton::clicked, this, &TNXRScan::QuickSelBeginClick);
    GuardedConnect(QuickSelEnd, &QPushButton::clicked, this, &TNXRScan::QuickSelEndClick);
    GuardedConnect(RunQuery, &QPushButton::clicked, this, &TNXRScan::RunQueryClick);

    // -- report page
    auto *V = new QVBoxLayout(Report);
    V->setContentsMargins(4, 4, 4, 4);
    auto *Head = new QHBoxLayout;
    Head->addWidget(BoldLabel(U("Результат"), Report));
    RecordCnt = BoldLabel(QStringLiteral("0"), Report);
    RecordCnt->setObjectName(QStringLiteral("RecordCnt"));
    RecordCnt->setMinimumWidth(60);
    Head->addWidget(RecordCnt);
    Head->addStretch(1);
    V->addLayout(Head);
    // The model reads FQueryResults through these callbacks and keeps no copy of it, so after the
    // results change the grid needs the new row count and a repaint, as RunQueryClick does at its
    // end.
    auto *Model = new TTelegramGridModel([this] { return int(FQueryResults.size()); },
                                         [this](int I) -> const TTelegram * { return FQueryResults[size_t(I)].get(); },
                                         this);
    ReportGrid = new TGridView(QStringLiteral("ReportGrid"), Model, kReportRowHeight, Report);
    ReportGrid->setFixedWidth(kGridWidth);
    V->addWidget(ReportGrid, 1);
    auto *Buttons = new QHBoxLayout;
    PrinterSettings = Button("PrinterSettings", U("Настройки принтера ..."), Report);
    Print = Button("Print", U("Печать..."), Report);
    PrintPreview = Button("PrintPreview", U("Предварительный просмотр"), Report);
    ExportToText = Button("ExportToText", U("Запись в текстовый файл..."), Report);
    CloseReport = Button("CloseReport", U("Закрыть"), Report);
    // The four output buttons sit on the left; the stretch pushes CloseReport to the far right.
    for (QPushButton *B : {PrinterSettings, Print, PrintPreview, ExportToText})
        Buttons->addWidget(B);
    Buttons->addStretch(1);
    Buttons->addWidget(CloseReport);
    V->addLayout(Buttons);
    GuardedConnect(PrinterSettings, &QPushButton::clicked, this, &TNXRScan::PrinterSettingsClick);
    GuardedConnect(Print, &QPushButton::clicked, this, &TNXRScan::PrintClick);
    GuardedConnect(PrintPreview, &QPushButton::clicked, this, &TNXRScan::PrintPreviewClick);
    GuardedConnect(ExportToText, &QPushButton::clicked, this, &TNXRScan::ExportToTextClick);
    GuardedConnect(CloseReport, &QPushButton::clicked, this, &TNXRScan::CloseReportClick);
}

void TNXRScan::showEvent(QShowEvent *E)
{
    // The base class handles the event first; FShown then makes FormShow run on the first show
    // only, not on every restore.
    QWidget::showEvent(E);
    if (!FShown) {
        FShown = true;
        Guarded(this, [this] { FormShow(); });
    }
}

void TNXRScan::FormShow()
{
    // Without a report form, both hooks stay unset and every print button does nothing, since each
    // of them checks FScanRep.
    FScanRep = TfrmScanRep::Instance();
    if (!FScanRep)
        return;
    // The report asks for its rows through OnNeedData; BeforePrint resets the row index that
    // ReportNeedData walks and can cancel an empty report.
    FScanRep->Report->OnNeedData = [this](TQuickRep &, bool &More) { ReportNeedData(More); };
    FScanRep->Report->BeforePrint = [this](TQuickRep &, bool &PrintReport) { ReportBeforePrint(PrintReport); };
}

// ----------------------------------------------------------- connected logs

void TNXRScan::LoadLogs()
{
    // The time columns are widened when the grid's font needs more room
    // for a date and time than the designed width gives.
    const QString Widest = LogTimeText(ReportMoment(QDate(2008, 12, 28), 23, 58) + 58 / 86400.0);
    // The sample text's width plus 8 pixels of padding; column 0 keeps its 260, and each time
    // column takes the larger of 110 and this width.
    const int TimeWidth = LogList->fontMetrics().horizontalAdvance(Widest) + 8;
    for (int I = 0; I < 3; ++I)
        LogList->SetColumnWidth(I, I == 0 ? kLogColumnWidths[I] : std::max(kLogColumnWidths[I], TimeWidth));
    const QString Dir = QDir::currentPath() + QLatin1Char('/');
    // Regular files only: a pipe of that name would block the start.
    const QStringList Names =
        QDir(Dir).entryList({QStringLiteral("_???????.log")}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &Name : Names) {
        auto Reader = std::make_unique<TLogReader>(Dir + Name);
        if (Reader->Valid())
            AddLogReader(std::move(Reader));
    }
    // The grid is filled once, after every found log is connected, rather than once per log.
    FillLogList();
}

void TNXRScan::FillLogList()
{
    std::vector<TLogListModel::TRow> Rows;
    Rows.reserve(FLogReaders.size());
    for (const auto &R : FLogReaders)
        Rows.push_back({R->Title() + QStringLiteral(" (") + R->FileName() + QStringLiteral(")"),
                        LogTimeText(R->BeginTime()), LogTimeText(R->EndTime())});
    // One row more than the logs, for the header: 3 logs make 4 rows.
    LogList->SetRowCount(int(FLogReaders.size()) + 1);
    LogListModel->SetRows(std::move(Rows));
}

void TNXRScan::AddLogClick()
{
    QFileDialog Dlg(this);
    Dlg.setObjectName(QStringLiteral("OpenLog"));
    Dlg.setOption(QFileDialog::DontUseNativeDialog);
    Dlg.setAcceptMode(QFileDialog::AcceptOpen);
    Dlg.setFileMode(QFileDialog::ExistingFile);
    Dlg.setDefaultSuffix(QStringLiteral("log"));
    Dlg.setNameFilters({U("Log файлы (*.log)"), U("Все файлы (*)")});
    Dlg.setDirectory(QDir::currentPath());
    // ExecFileDialog returns false when the dialog is cancelled, and nothing changes.
    if (!ExecFileDialog(Dlg))
        return;
    // The chosen name is checked against every connected log, first by name with Latin case
    // ignored and then by its canonical path, so one file cannot be connected twice under a
    // different spelling or through a link.
    const QString Name = QDir::toNativeSeparators(Dlg.selectedFiles().constFirst());
    for (const auto &R : FLogReaders)
        if (SameTextLatin(R->FileName(), Name) || SameFile(R->FileName(), Name)) {
            MessageDlg(this, U("Файл ") + Name + QStringLiteral("\n\r") + U("уже есть в списке"),
                           TMsgDlgType::mtError, mbOK);
            return;
        }
    // The log of the running scan is held by its writer, and anything but a
    // regular file (a pipe would block) is no log.
    const bool Busy = FLogWriter && SameFile(FLogWriter->FileName(), Name);
    std::unique_ptr<TLogReader> Reader;
    // isFile is false for a missing path too, so Reader then stays empty and the same open error
    // is shown.
    if (!Busy && QFileInfo(Name).isFile())
        Reader = std::make_unique<TLogReader>(Name);
    if (Reader && Reader->Valid()) {
        AddLogReader(std::move(Reader));
        return;
    }
    // The reader is released before the modal box, so the file is not held open while the message
    // waits.
    Reader.reset();
    MessageDlg(this, LogOpenErrorText(Name), TMsgDlgType::mtError, mbOK);
}

void TNXRScan::RemoveLogClick()
{
    // A reading query holds the connected logs.
    if (FQueryRunning)
        return;
    // Grid row 0 is the header, so the header or an empty selection gives an index outside the
    // list and nothing is removed.
    const int Index = LogList->Row() - 1;
    if (Index < 0 || Index >= int(FLogReaders.size()))
        return;
    FLogReaders.erase(FLogReaders.begin() + Index);
    FillLogList();
}

// ----------------------------------------------------------- parameters

void TNXRScan::rUseMasterClick()
{
    // The number edit is enabled exactly while its check box is checked; rClientNumberChange does
    // the same for the panel number.
    SetEditState(rMasterNumber, rUseMaster->isChecked());
}

void TNXRScan::rClientNumberChange()
{
    SetEditState(rClientNumber, rUseClient->isChecked());
}

void TNXRScan::QuickSel(QPushButton *B, int Bound)
{
    SelDate->setProperty("Tag", Bound);
    // The menu opens 2 pixels to the right of the button, level with its top.
    SelDate->popup(B->mapToGlobal(QPoint(B->width() + 2, 0)));
}

void TNXRScan::QuickSelBeginClick()
{
    QuickSel(QuickSelBegin, 0);
}

void TNXRScan::QuickSelEndClick()
{
    QuickSel(QuickSelEnd, 1);
}

void TNXRScan::QuickDateClick(int Item)
{
    // The moment is worked out from the current wall time when the item is chosen, then written
    // into the bound that opened the menu.
    SetQuickDate(SelDate->property("Tag").toInt(),
                 QuickDateMoment(Item, WallMoment(QDateTime::currentDateTime())));
}

void TNXRScan::PopupNowClick() { QuickDateClick(qdNow); }
void TNXRScan::PopupHourBeforeClick() { QuickDateClick(qdHourAgo); }
void TNXRScan::PopupFourHoursBeforeClick() { QuickDateClick(qdFourHoursAgo); }
void TNXRScan::PopupYesterdayClick() { QuickDateClick(qdYesterday); }
void TNXRScan::PopupDayBeforeYesterdayClick() { QuickDateClick(qdDayBefore); }
void TNXRScan::PopupWeekBeforeClick() { QuickDateClick(qdWeekAgo); }
void TNXRScan::PopupMonthBeforeClick() { QuickDateClick(qdMonthAgo); }

void TNXRScan::SetQuickDate(int Bound, const TWallMoment &Moment)
{
    // Bound 0 selects the begin widgets, and any other value selects the end widgets.
    QDateEdit *Date = Bound == 0 ? rDateBegin : rDateEnd;
    QSpinBox *Hours = Bound == 0 ? rHoursBegin : rHoursEnd;
    QSpinBox *Min = Bound == 0 ? rMinBegin : rMinEnd;
    // Only the hour and minute are written, since the bound has no seconds field.
    Date->setDate(Moment.Date);
    Hours->setValue(Moment.Time.hour());
    Min->setValue(Moment.Time.minute());
}

void TNXRScan::ReadReportParams()
{
    // An invalid date in the edit falls back to today instead of reaching ReportMoment.
    auto DateOf = [](const QDateEdit *E) {
        const QDate D = E->date();
        return D.isValid() ? D : QDate::currentDate();
    };
    FReport.ReportBegin = ReportMoment(DateOf(rDateBegin), rHoursBegin->value(), rMinBegin->value());
    FReport.ReportEnd = ReportMoment(DateOf(rDateEnd), rHoursEnd->value(), rMinEnd->value());
    FReport.ReportStation = ReportNumber(rUseMaster->isChecked(), rMasterNumber->text());
    FReport.ReportPanel = ReportNumber(rUseClient->isChecked(), rClientNumber->text());
    FReport.ReportShowErrors = rShowErrors->isChecked();
}

// Filters by FReport, so the result follows the parameters as ReadReportParams last read them, not
// the widgets' present state.
bool TNXRScan::PassesReportFilter(const TTelegram &T) const
{
    return ::PassesReportFilter(T, FReport);
}

// ----------------------------------------------------------------- query

void TNXRScan::RunQueryClick()
{
    // The button doubles as Stop: while Run is reading, processEvents in OnProgress delivers this
    // click, and it only sets FStopQuery, which Run was handed.
    if (FQueryRunning) {
        FStopQuery = true;
        return;
    }
    if (FLogReaders.empty()) {
        MessageDlg(this, U("Отсутствуют подключенные журналы "), TMsgDlgType::mtError, mbOK);
        return;
    }
    // The logs connected now; a scan that stops meanwhile connects its log
    // after these.
    std::vector<TLogReader *> Logs;
    // Run gets the mutable pointers; the same-file and overlap checks get the const ones.
    std::vector<const TLogReader *> ConstLogs;
    for (const auto &R : FLogReaders) {
        Logs.push_back(R.get());
        ConstLogs.push_back(R.get());
    }
    // A log replaced or cut shorter since it was connected is refused before
    // the overlap check goes by its times; a change of its bytes shows when
    // the query has read them.
    for (const TLogReader *L : ConstLogs)
        L->CheckSameFile();
    // A result above zero is the index of a log that overlaps the one before it; for 2 the message
    // names logs 1 and 2.
    if (const int I = FindLogOverlap(ConstLogs); I > 0) {
        MessageDlg(this, LogOverlapText(Logs[size_t(I) - 1]->FileName(), Logs[size_t(I)]->FileName()),
                       TMsgDlgType::mtError, mbOK);
        return;
    }
    // The parameters are read only after every check passes, so a refused query leaves FReport as
    // it was.
    ReadReportParams();

    qint64 Total = 0;
    for (const TLogReader *L : Logs)
        Total += L->RecordCount();
    // QProgressBar takes an int, so a total above INT_MAX is clamped; the position is clamped the
    // same way below.
    ReportState->setRange(0, int(std::min<qint64>(Total, INT_MAX)));
    ReportState->setValue(0);
    ReportState->show();

    // Old results are dropped before reading, and the reservation never exceeds kMaxResults, even
    // for a large total.
    FQueryResults.clear();
    FQueryResults.reserve(size_t(std::min<qint64>(Total, TLogQuery::kMaxResults)));
    // About a hundredth of the total, at least 1: 25000 records give a step of 250, so the gauge
    // moves about 100 times; 50 records give 1.
    const qint64 Step = std::max<qint64>(1, Total / 100);

    // Everything that could change the logs or the parameters is disabled during reading; RunQuery
    // stays enabled to stop it.
    ReportParams->setEnabled(false);
    AddLog->setEnabled(false);
    RemoveLog->setEnabled(false);
    FQueryRunning = true;
    FStopQuery = false;
    RunQuery->setText(U("Остановить"));
    // However the reading ends, also by an exception.
    struct TRestore {
        TNXRScan *W;
        ~TRestore()
        {
            W->ReportParams->setEnabled(true);
            W->AddLog->setEnabled(true);
            W->RemoveLog->setEnabled(true);
            W->FQueryRunning = false;
            W->RunQuery->setText(U("Выполнить"));
        }
    } Restore{this};

    // The gauge follows the count read, but setting it costs more than
    // reading a record: it is set wherever it can be seen with a new count,
    // that is before each look at events, before the limit box, when the
    // reading fails (the gauge then stays up) and at the end.
    int64_t Position = 0;
    auto ShowPosition = [this, &Position] { ReportState->setValue(int(std::min<qint64>(Position, INT_MAX))); };
    TLogQuery Query;
    // N is the count read so far; the gauge is set and events processed only when N is a multiple
    // of Step.
    Query.OnProgress = [&Position, &ShowPosition, Step](int64_t N) {
        Position = N;
        if (N % Step == 0) {
            ShowPosition();
            QCoreApplication::processEvents();
        }
    };
    // The gauge is brought up to date first, so the modal box shows how far the reading got.
    Query.OnLimit = [this, &ShowPosition] {
        ShowPosition();
        MessageDlg(this, QueryLimitText(), TMsgDlgType::mtInformation, mbOK);
    };
    try {
        Query.Run(Logs, FReport, FQueryResults, FStopQuery);
    } catch (...) {
        // The position is shown before rethrowing; TRestore then restores the controls, while the
        // gauge stays visible with the point where the reading failed.
        ShowPosition();
        throw;
    }
    ShowPosition();

    // The result count and the grid's row count (results plus the header row) are set only after a
    // completed Run.
    ReportState->hide();
    RecordCnt->setText(QString::number(FQueryResults.size()));
    SetMode(kModeQuery);
    ShowPage(ReportTS);
    ReportGrid->SetRowCount(int(FQueryResults.size()) + 1);
    ReportGrid->Repaint();
}

// ----------------------------------------------------------- report page

QString TNXRScan::ReportCellText(int Column, int Row) const
{
    // Row 0 gives the telegram column titles, or empty for a column outside them; every other row
    // comes from the report grid's own model.
    if (Row == 0)
        return Column >= 0 && Column < kTelegramColumns ? TelegramColumnTitles()[Column] : QString();
    return ReportGrid->Grid()->CellText(Column, Row);
}

void TNXRScan::CloseReportClick()
{
    // Only the page changes; the results stay for the report and the export.
    ShowPage(ExecuteTS);
}

void TNXRScan::PrinterSettingsClick()
{
    if (FScanRep)
        FScanRep->Report->PrinterSetup(this);
}

void TNXRScan::PrintClick()
{
    if (FScanRep)
        FScanRep->Report->Print(this);
}

void TNXRScan::PrintPreviewClick()
{
    if (FScanRep)
        FScanRep->Report->Preview(this);
}

void TNXRScan::GetReportParamLines(QStringList &Lines) const
{
    Lines << ::GetReportParamLines(FReport);
}

void TNXRScan::ReportBeforePrint(bool &PrintReport)
{
    // The index is reset before each run; no results cancels printing altogether.
    FReportIndex = 0;
    if (FQueryResults.empty()) {
        PrintReport = false;
        return;
    }
    // The parameter lines are cleared first, so earlier lines do not pile up across runs.
    FScanRep->ReportParams->Lines.clear();
    GetReportParamLines(FScanRep->ReportParams->Lines);
    FScanRep->TotalRecords->SetCaption(U("Всего записей: ") + QString::number(FQueryResults.size()));
}

void TNXRScan::ReportNeedData(bool &MoreData)
{
    const int N = int(FQueryResults.size());
    // Each call fills the report with one result and advances; with N = 2, calls 1 and 2 fill rows
    // 0 and 1 and say more, and call 3 fills nothing, moves the index to 3 and says no more.
    if (FReportIndex < N) {
        const TTelegram &T = *FQueryResults[size_t(FReportIndex)];
        const QDateTime D = DateTimeToQt(T.Time());
        // The date and time are written with dots, as dd.MM.yy and hh.mm.ss.
        FScanRep->rDate->SetCaption(D.toString(QStringLiteral("dd.MM.yy")));
        FScanRep->rTime->SetCaption(D.toString(QStringLiteral("hh.mm.ss")));
        FScanRep->rMaster->SetCaption(T.GetMasterText());
        FScanRep->rDirection->SetCaption(T.GetDirectionText());
        FScanRep->rClient->SetCaption(T.GetClientText());
        FScanRep->rContents->SetCaption(T.GetContents());
    }
    ++FReportIndex;
    MoreData = FReportIndex <= N;
}

void TNXRScan::ExportToTextClick()
{
    QFileDialog Dlg(this);
    Dlg.setObjectName(QStringLiteral("ExportName"));
    Dlg.setOption(QFileDialog::DontUseNativeDialog);
    Dlg.setAcceptMode(QFileDialog::AcceptSave);
    Dlg.setFileMode(QFileDialog::AnyFile);
    // A name typed without a suffix gets TXT.
    Dlg.setDefaultSuffix(QStringLiteral("TXT"));
    Dlg.setNameFilters({U("Текстовые файлы (*.TXT *.txt *.Txt)"), U("Все файлы (*)")});
    Dlg.setDirectory(QDir::currentPath());
    if (!ExecFileDialog(Dlg))
        return;
    const QString Name = Dlg.selectedFiles().constFirst();
    QString Reason;
    // The lines are built from the results and FReport, with the current date and time; on failure
    // the message carries the reason that WriteTextFile gave.
    if (!WriteTextFile(Name, ExportTextLines(FReport, FQueryResults, QDateTime::currentDateTime()), &Reason))
        MessageDlg(this, WithReason(U("Ошибка записи в файл"), Reason), TMsgDlgType::mtError, mbOK);
}
