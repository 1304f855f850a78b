#pragma once
// Form 1: the card of the six-zone panel "ППК Лорин6" (A4 portrait).
#include "configurator/cards/reptbase.h"

class TLorin6Device;

class TrepLorin6 : public TreportBase {
    LORIN_REPORT_CLASS
public:
    explicit TrepLorin6(QObject *Owner = nullptr);

    static bool CanAccept(const TDevice *Device);
    static void GetTitle(QString &Title);

    TQuickRep *GetReport() override { return FReport; }
    TDevice *GetDevice() override;
    void SetDevice(TDevice *Device) override;

private:
    void BuildLayout();
    void FReportBeforePrint(TQuickRep &Sender, bool &PrintReport);

    TQuickRep *FReport;
    TLorin6Device *FDevice = nullptr;
};
