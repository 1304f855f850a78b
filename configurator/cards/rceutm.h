#pragma once
// Form 3: the Touch Memory key card of the expansion-unit panels (A4
// landscape).
#include "configurator/cards/reptbase.h"

class TCustomEUDevice;

class TrepCEUTM : public TDeviceCard<TrepCEUTM, TCustomEUDevice> {
    LORIN_REPORT_CLASS
public:
    explicit TrepCEUTM(QObject *Owner = nullptr);

    static bool CanAccept(const TDevice *Device);
    static void GetTitle(QString &Title);

private:
    void BuildLayout();
    void FReportBeforePrint(TQuickRep &Sender, bool &PrintReport) override;
};
