#pragma once
// Form 3: the Touch Memory key card of the expansion-unit panels (A4
// landscape).
#include "configurator/cards/reptbase.h"

class TCustomEUDevice;

class TrepCEUTM : public TreportBase {
    LORIN_REPORT_CLASS
public:
    explicit TrepCEUTM(QObject *Owner = nullptr);

    static bool CanAccept(const TDevice *Device);
    static void GetTitle(QString &Title);

    TQuickRep *GetReport() override { return FReport; }
    TDevice *GetDevice() override;
    void SetDevice(TDevice *Device) override;

private:
    void BuildLayout();
    void FReportBeforePrint(TQuickRep &Sender, bool &PrintReport);

    TQuickRep *FReport;
    TCustomEUDevice *FDevice = nullptr;
};
