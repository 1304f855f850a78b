#pragma once
// Form 1: the card of the six-zone panel "ППК Лорин6" (A4 portrait).
#include "configurator/cards/reptbase.h"

class TLorin6Device;

class TrepLorin6 : public TDeviceCard<TrepLorin6, TLorin6Device> {
    LORIN_REPORT_CLASS
public:
    explicit TrepLorin6(QObject *Owner = nullptr);

    static bool CanAccept(const TDevice *Device);
    static void GetTitle(QString &Title);

private:
    void BuildLayout();
    void FReportBeforePrint(TQuickRep &Sender, bool &PrintReport) override;
};
