#pragma once
// TfrmScanRep: the form that only hosts the printed scan report. The program
// entry creates it after the main window; it is never shown. The main window
// finds it when it is first shown, binds the report's events and fills the
// components by their names.
//
// The report: A4 portrait, 10 mm margins, Arial 8 pt; page header (program
// name, date and time of the run) on every page, title (the parameter lines
// in the memo ReportParams), column header, one detail row per telegram, the
// summary TotalRecords, and the page footer with the page number on every
// page. An empty report prints nothing.
#include "report/qrctrls.h"
#include <QWidget>

class TfrmScanRep : public QWidget {
public:
    explicit TfrmScanRep(QWidget *Parent = nullptr);
    ~TfrmScanRep() override;

    // The report form made last that still exists; nullptr when none.
    static TfrmScanRep *Instance();

    TQuickRep *Report;
    TQRMemo *ReportParams;
    TQRLabel *rDate;
    TQRLabel *rTime;
    TQRLabel *rMaster;
    TQRLabel *rDirection;
    TQRLabel *rClient;
    TQRLabel *rContents;
    TQRLabel *TotalRecords;
};
