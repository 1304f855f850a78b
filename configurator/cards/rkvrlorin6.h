#pragma once
// Form 2: the configuration card of the expansion-unit panels "ППК Лорин6-12"
// and "ППК Kavora" (A4 landscape).
#include "configurator/cards/reptbase.h"

class TCustomEUDevice;

class TrepKVR_Lorin612 : public TDeviceCard<TrepKVR_Lorin612, TCustomEUDevice> {
    LORIN_REPORT_CLASS
public:
    explicit TrepKVR_Lorin612(QObject *Owner = nullptr);

    static bool CanAccept(const TDevice *Device);
    static void GetTitle(QString &Title);

private:
    void BuildLayout();
    void BuildDeviceTables();
    void BuildZoneGrid();
    void FReportBeforePrint(TQuickRep &Sender, bool &PrintReport) override;
    // One grid row, named by its components, from the zone with that
    // connection (cleared when no zone has it).
    void FillZoneRow(const QString &Group, const QString &Present, const QString &Type, const QString &Attr,
                     const QString &R1, const QString &R2, uint16_t Connection);
};
