#pragma once
// The base of the device cards. A card holds one report layout (a one-page
// TQuickRep whose components lie on the page itself) and fills it from a
// device whenever the report runs. The card page finds the card classes in
// the card registry by their class function CanAccept and lists them by
// GetTitle.
//
// Card page use: create the card with its descriptor's Factory, SetDevice,
// then GetReport()->Prepare() (runs the fill), link a TQRPreview to
// GetReport()->Printout(), and GetReport()->PrinterSetup()/Print() for the
// printer.
#include "common/exceptions.h"
#include "model/clsreg.h"
#include "report/qrctrls.h"
#include <QMarginsF>
#include <QObject>
#include <QPageLayout>
#include <QString>

class TDevice;
class TQRCheckBox;

// In a card class body: its descriptor and virtual access.
#define LORIN_REPORT_CLASS \
public: \
    static const TReportClass &StaticClass(); \
    const TReportClass &ReportClass() const override { return StaticClass(); } \
\
private:

// In its source file: the descriptor, made from the class functions
// CanAccept and GetTitle and the constructor.
#define LORIN_DEFINE_REPORT_CLASS(Cls, ParentCls) \
    const TReportClass &Cls::StaticClass() \
    { \
        static const TReportClass C{#Cls, &ParentCls::StaticClass(), \
                                    [](const TDevice *Device) { return Cls::CanAccept(Device); }, \
                                    []() -> TreportBase * { return new Cls(); }, [] { \
                                        QString Title; \
                                        Cls::GetTitle(Title); \
                                        return Title; \
                                    }()}; \
        return C; \
    }

class TreportBase : public QObject {
public:
    explicit TreportBase(QObject *Owner = nullptr);
    ~TreportBase() override;

    static const TReportClass &StaticClass();
    virtual const TReportClass &ReportClass() const { return StaticClass(); }

    virtual TQuickRep *GetReport() = 0;
    virtual TDevice *GetDevice() = 0;
    // Raises for a device the card cannot print.
    virtual void SetDevice(TDevice *Device) = 0;
    // Class functions; every card class has its own CanAccept and GetTitle.
    static bool CanAccept(const TDevice *Device);

    // Greys a component out (Active false) or shows it normally: labels by
    // font and frame colour, shapes by a dotted pen, check boxes by a dotted
    // frame; anything else stays as it is.
    void SetPrintActive(QObject *Control, bool Active);
    // SetPrintActive on every component whose Tag shares a bit with Mask.
    void SetActiveByTag(int Mask, bool Active);
    // The first component with that name, letter case ignored; raises
    // "TreportBase.CtrlByName: Control not found: " plus the name.
    TQRComponent *CtrlByName(const QString &Name) const;

protected:
    // The fill code's typed lookups over CtrlByName; a component of another
    // kind raises as a missing one would.
    TQRLabel *LabelByName(const QString &Name) const;
    TQRCheckBox *BoxByName(const QString &Name) const;
    void SetText(const QString &Name, const QString &Text) const;
    void SetBox(const QString &Name, bool Checked) const;

    // Layout helpers for the card constructors: components on the report
    // page, positions in millimetres inside the margins, each tagged with
    // BuildTag.
    TQRLabel *AddLabel(double X, double Y, double W, double H, const QString &Text, const char *Name = nullptr,
                       double PointSize = 0, Qt::Alignment Align = Qt::AlignLeft | Qt::AlignVCenter);
    // A label framed on all four sides: a cell the fill code writes, or one
    // left blank for the installer.
    TQRLabel *AddCell(double X, double Y, double W, double H, const char *Name = nullptr, double PointSize = 0,
                      Qt::Alignment Align = Qt::AlignLeft | Qt::AlignVCenter);
    TQRCheckBox *AddBox(double X, double Y, const char *Name = nullptr, bool Checked = false, double Size = BoxSize);
    TQRShape *AddRect(double X, double Y, double W, double H);
    TQRShape *AddHLine(double X, double Y, double W);
    TQRShape *AddVLine(double X, double Y, double H);

    // A card's report: an A4 page (margins in millimetres) in Arial of
    // PointSize with one detail band, printed also without data. It becomes
    // the page the layout helpers build on.
    TQuickRep *CreateReport(QPageLayout::Orientation Orientation, const QMarginsF &Margins, int PointSize);

    // The report page the helpers build on (set by the card's constructor).
    TQuickRep *FPage = nullptr;
    int BuildTag = 0;
    static constexpr double BoxSize = 3.6;
};

// The cards proper: each prints one kind of device (Dev), which SetDevice
// takes only when the card class (Card) accepts it and otherwise refuses
// with the card's own message. The report runs the card's
// FReportBeforePrint; the card's constructor builds its layout.
template <class Card, class Dev>
class TDeviceCard : public TreportBase {
public:
    TQuickRep *GetReport() override { return FReport; }
    TDevice *GetDevice() override { return FDevice; }
    void SetDevice(TDevice *Device) override
    {
        auto *D = Card::CanAccept(Device) ? dynamic_cast<Dev *>(Device) : nullptr;
        if (!D)
            throw Exception(FRefusal);
        FDevice = D;
    }

protected:
    TDeviceCard(QObject *Owner, QPageLayout::Orientation Orientation, const QMarginsF &Margins, int PointSize,
                const QString &Refusal)
        : TreportBase(Owner), FReport(CreateReport(Orientation, Margins, PointSize)), FRefusal(Refusal)
    {
        FReport->BeforePrint = [this](TQuickRep &Sender, bool &PrintReport) { FReportBeforePrint(Sender, PrintReport); };
    }
    virtual void FReportBeforePrint(TQuickRep &Sender, bool &PrintReport) = 0;

    TQuickRep *const FReport;
    Dev *FDevice = nullptr;

private:
    const QString FRefusal;
};
