#pragma once
// TNXRScan: the scanner's main window. It runs a scan (receiver port,
// decoder, scan log, timers), takes every new telegram (log, view filter,
// scan list, ratings, per-number views, repaint), rotates the scan list and
// the log when the list is full, shows status information and hosts the
// pages of the ratings and of the log queries.
#include "common/tdatetime.h"
#include "scanner/core/logger.h"
#include "scanner/core/query.h"
#include "scanner/core/ratings.h"
#include "scanner/core/rxport.h"
#include "scanner/core/telegram.h"
#include "scanner/core/telelist.h"
#include "scanner/core/viewfilter.h"
#include "scanner/scangrid.h"
#include "scanner/scanrep.h"
#include "widgets/msgbox.h"
#include <QDateTime>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTimer;
class TLogListModel;

// The mode of the window: idle, scanning, or showing a query result (a scan
// may run on in that mode; the status line tells).
enum : quint8 { kModeIdle = 0, kModeScan = 1, kModeQuery = 2 };

class TNXRScan : public QWidget {
    Q_OBJECT
public:
    static constexpr int kScanListCapacity = 5000;
    static constexpr int kMaxPanel = kMaxRatedPanel;
    static constexpr int kMaxStation = kMaxRatedStation;
    // Width of the scan and report grids as the window is built; the column
    // widths are percentages of it.
    static constexpr int kGridWidth = 840;

    explicit TNXRScan(QWidget *Parent = nullptr);
    ~TNXRScan() override;

    // -- state, for the pages of the log queries and for tests
    quint8 Mode() const { return FMode; }
    // The query sets kModeQuery when it shows its result.
    void SetMode(quint8 M) { FMode = M; }
    const TTelegramList &ScanList() const { return *FScanList; }
    const TLogWriter *LogWriter() const { return FLogWriter.get(); }
    const QDateTime &ScanStart() const { return FScanStart; }
    const std::vector<std::unique_ptr<TLogReader>> &LogReaders() const { return FLogReaders; }
    const TTelegramVector &QueryResults() const { return FQueryResults; }
    bool QueryRunning() const { return FQueryRunning; }
    bool StopQuery() const { return FStopQuery; }
    // The parameters of the last query (ReportBegin ... ReportShowErrors).
    const TReportParams &ReportParamsOfQuery() const { return FReport; }
    TfrmScanRep *ScanRep() const { return FScanRep.data(); }
    TRxPort &Port() { return *FPort; }
    int ViewedPPK() const { return FViewedPPK; }
    int ViewedPCO() const { return FViewedPCO; }

    // -- operations of the window
    void ScanModeClick();
    // The decoder's new-telegram handler; owns the telegram from the call on.
    void TelegramReceived(std::unique_ptr<TTelegram> T);
    bool PassesViewFilter(const TTelegram &T) const;
    void AddStatusLine(const QString &Text);
    void ClearViewClick();
    void FilterClick();
    void CloseButtonClick();
    void UpdateFilterString();
    QString ScanCellText(int Column, int Row) const;
    void UpdateInfoTimer();
    // The work time text for a scan that has run Ms milliseconds.
    static QString WorkTimeText(qint64 Ms);
    // Connects a finished log (the stop and rotation hand theirs over).
    void AddLogReader(std::unique_ptr<TLogReader> Reader);

    // -- connected logs, queries, report and text export
    // Connects the valid logs ("_???????.log") of the current folder.
    void LoadLogs();
    void FillLogList();
    void AddLogClick();
    void RemoveLogClick();
    void rUseMasterClick();
    void rClientNumberChange();
    void QuickSelBeginClick();
    void QuickSelEndClick();
    void PopupNowClick();
    void PopupHourBeforeClick();
    void PopupFourHoursBeforeClick();
    void PopupYesterdayClick();
    void PopupDayBeforeYesterdayClick();
    void PopupWeekBeforeClick();
    void PopupMonthBeforeClick();
    // Bound 0 the begin, 1 the end of the period.
    void SetQuickDate(int Bound, const TWallMoment &Moment);
    void RunQueryClick();
    void ReadReportParams();
    bool PassesReportFilter(const TTelegram &T) const;
    QString ReportCellText(int Column, int Row) const;
    void CloseReportClick();
    void PrinterSettingsClick();
    void PrintClick();
    void PrintPreviewClick();
    void GetReportParamLines(QStringList &Lines) const;
    // The report's BeforePrint and OnNeedData events.
    void ReportBeforePrint(bool &PrintReport);
    void ReportNeedData(bool &MoreData);
    void ExportToTextClick();

    // -- ratings and per-number views
    void InitPPKRating() { InitRating(TRatedNumber::Panel); }
    void InitPCORating() { InitRating(TRatedNumber::Station); }
    void UpdatePPKRating() { UpdateRating(TRatedNumber::Panel); }
    void UpdatePCORating() { UpdateRating(TRatedNumber::Station); }
    void InitPPKView() { InitView(TRatedNumber::Panel); }
    void InitPCOView() { InitView(TRatedNumber::Station); }
    void OpenPPKView() { OpenView(TRatedNumber::Panel); }
    void OpenPCOView() { OpenView(TRatedNumber::Station); }
    void AppendToPPKView(const TTelegram &T) { AppendToView(TRatedNumber::Panel, T); }
    void AppendToPCOView(const TTelegram &T) { AppendToView(TRatedNumber::Station, T); }
    void CloseRatingPPKViewClick();
    void CloseRatingPCOViewClick();
    void TlgFromPPKRatingClick();
    void TlgToPPKRatingClick();
    void RatingPPKClick();
    void RatingPCOClick();

protected:
    void closeEvent(QCloseEvent *E) override;
    void showEvent(QShowEvent *E) override;
    bool eventFilter(QObject *O, QEvent *E) override;

private:
    void BuildScanPage(QWidget *Page);
    void BuildFilterPage(QWidget *Page);
    void BuildRatingPage(QWidget *Page, bool Panels);
    void BuildViewPage(QWidget *Page, bool Panels);
    void BuildQueryPages(QWidget *Execute, QWidget *Report);
    // The first show binds the report form's events.
    void FormShow();
    void QuickSel(QPushButton *Button, int Bound);
    void QuickDateClick(int Item);
    void SetColumnWidths();
    void ShowPage(QWidget *Page);
    bool PageShown(const QWidget *Page) const;
    void SelectNextPage(bool Forward);

    void StartScan();
    void StopScan();
    void AddToScanView(std::unique_ptr<TTelegram> T);
    void Rotate();
    // Appends to the scan list with its rating key; false when the list is
    // full (T stays with the caller).
    bool AddToList(std::unique_ptr<TTelegram> &T);
    void NewScanList();
    // Connects a finished log when it is sound; a damaged one stays on disk,
    // is not connected, and the user is told which file was left out (from
    // the event loop, so that a rotation finishes first).
    void ConnectFinishedLog(const QString &FileName);
    // A failure while received data was handled, or the port gone (closed
    // already): the scan stops as F5 stops it, then the message is shown.
    void ReceiveFailed(const QString &Message);
    void LogCreateFailed();
    void SetScanState(bool Running);
    // The controls and state of the panel or the station rating and of its
    // per-number view: the two work alike on their own controls.
    struct TRatingSide {
        int Max;
        TRatingGridModel *RatingModel;
        TGridView *RatingGrid;
        QWidget *ViewPage;
        TTextRowsModel *ViewModel;
        TGridView *ViewGrid;
        QLabel *Number;
        QLabel *Count;
        int &Viewed;
    };
    TRatingSide Side(TRatedNumber By);
    TRateFilter RatingFilter(TRatedNumber By) const;
    void InitRating(TRatedNumber By);
    void UpdateRating(TRatedNumber By);
    void InitView(TRatedNumber By);
    void OpenView(TRatedNumber By);
    void FillView(TRatedNumber By);
    void AppendToView(TRatedNumber By, const TTelegram &T);
    void ShowViewCount(const TRatingSide &S);
    void SetEditState(QLineEdit *Edit, bool Enabled);
    // Takes the filter controls into the view filter.
    void ReadViewFilter();
    bool KeyDown(int Key, Qt::KeyboardModifiers Mods);

    // state
    quint8 FMode = kModeIdle;
    std::unique_ptr<TTelegramList> FScanList;
    std::vector<TRateKey> FRateKeys;
    TViewFilter FViewFilter;
    std::unique_ptr<TLogWriter> FLogWriter;
    QDateTime FScanStart;
    std::vector<std::unique_ptr<TLogReader>> FLogReaders;
    TTelegramVector FQueryResults;
    bool FQueryRunning = false;
    bool FStopQuery = false;
    TReportParams FReport;
    int FReportIndex = 0;
    QPointer<TfrmScanRep> FScanRep;
    bool FShown = false;
    int FViewedPPK = 0;
    int FViewedPCO = 0;
    TRxPort *FPort = nullptr;
    bool FScanning = false;

    // components
    QTabWidget *Pages = nullptr;
    QWidget *ScanTS = nullptr;
    QWidget *RatingPPK = nullptr;
    QWidget *RatingPCO = nullptr;
    QWidget *ExecuteTS = nullptr;
    QWidget *ReportTS = nullptr;
    QWidget *ParamsTS = nullptr;
    QWidget *RatingPPKViewTS = nullptr;
    QWidget *RatingPCOViewTS = nullptr;

    QLabel *ScanState = nullptr;
    QComboBox *COMPort = nullptr;
    QPushButton *ScanMode = nullptr;
    QLabel *ScanBegin = nullptr;
    QLabel *WorkTime = nullptr;
    QLabel *DiskFree = nullptr;
    TGridView *ScanGrid = nullptr;
    QPushButton *ClearView = nullptr;
    QPushButton *Filter = nullptr;
    QLineEdit *FilterString = nullptr;
    QLabel *Progress = nullptr;

    QCheckBox *FilterMaster = nullptr;
    QLineEdit *MasterNumber = nullptr;
    QCheckBox *FilterClient = nullptr;
    QLineEdit *ClientNumber = nullptr;
    QCheckBox *FilterErrors = nullptr;
    QPushButton *CloseButton = nullptr;

    TGridView *PPKRatingGrid = nullptr;
    TRatingGridModel *PPKRatingModel = nullptr;
    QComboBox *RatingTimePPK = nullptr;
    QCheckBox *TlgFromPPKRating = nullptr;
    QCheckBox *TlgToPPKRating = nullptr;
    TGridView *PCORatingGrid = nullptr;
    TRatingGridModel *PCORatingModel = nullptr;
    QComboBox *RatingTimePCO = nullptr;

    QLabel *PPKNumber = nullptr;
    QLabel *PPKCount = nullptr;
    QPushButton *CloseRatingPPKView = nullptr;
    TGridView *RatingPPKViewGrid = nullptr;
    TTextRowsModel *PPKViewModel = nullptr;
    QLabel *PCONumber = nullptr;
    QLabel *PCOCount = nullptr;
    QPushButton *CloseRatingPCOView = nullptr;
    TGridView *RatingPCOViewGrid = nullptr;
    TTextRowsModel *PCOViewModel = nullptr;

    QGroupBox *GroupBox1 = nullptr;
    TGridView *LogList = nullptr;
    TLogListModel *LogListModel = nullptr;
    QPushButton *AddLog = nullptr;
    QPushButton *RemoveLog = nullptr;
    QGroupBox *ReportParams = nullptr;
    QDateEdit *rDateBegin = nullptr;
    QDateEdit *rDateEnd = nullptr;
    QSpinBox *rHoursBegin = nullptr;
    QSpinBox *rHoursEnd = nullptr;
    QSpinBox *rMinBegin = nullptr;
    QSpinBox *rMinEnd = nullptr;
    QPushButton *QuickSelBegin = nullptr;
    QPushButton *QuickSelEnd = nullptr;
    QCheckBox *rUseMaster = nullptr;
    QLineEdit *rMasterNumber = nullptr;
    QCheckBox *rUseClient = nullptr;
    QLineEdit *rClientNumber = nullptr;
    QCheckBox *rShowErrors = nullptr;
    QProgressBar *ReportState = nullptr;
    QPushButton *RunQuery = nullptr;
    QMenu *SelDate = nullptr;

    TGridView *ReportGrid = nullptr;
    QLabel *RecordCnt = nullptr;
    QPushButton *PrinterSettings = nullptr;
    QPushButton *Print = nullptr;
    QPushButton *PrintPreview = nullptr;
    QPushButton *ExportToText = nullptr;
    QPushButton *CloseReport = nullptr;

    QTimer *UpdateInfo = nullptr;
};
