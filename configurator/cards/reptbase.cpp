/*
 * Base for the device cards and their layout helpers. A card's constructor calls CreateReport,
 * which sets FPage, and then builds its layout with the Add helpers. Each helper parents the new
 * component to FPage and stamps it with the current BuildTag. At print, the fill code finds
 * components by name through CtrlByName and its typed wrappers, and greys them with SetPrintActive
 * or SetActiveByTag. Lookups search all descendants of the card.
 */
#include "configurator/cards/reptbase.h"
#include "common/exceptions.h"
#include "report/qrcb.h"

namespace {
const QColor GreyedColor(0x80, 0x80, 0x80);
}

const TReportClass &TreportBase::StaticClass()
{
    // The root descriptor has no parent, accepts no device and has an empty factory and title, so
    // the card page offers it for no device.
    static const TReportClass C{"TreportBase", nullptr, [](const TDevice *Device) { return CanAccept(Device); }, {},
                                QString()};
    return C;
}

TreportBase::TreportBase(QObject *Owner) : QObject(Owner) {}

TreportBase::~TreportBase() = default;

bool TreportBase::CanAccept(const TDevice *) { return false; }

TQuickRep *TreportBase::CreateReport(QPageLayout::Orientation Orientation, const QMarginsF &Margins, int PointSize)
{
    // Owned by the card through the QObject parent, so it is destroyed with the card.
    auto *Report = new TQuickRep(this);
    Report->setObjectName(QStringLiteral("FReport"));
    Report->SetPage(QPageSize::A4, Orientation, Margins);
    Report->SetFont(QFont(QStringLiteral("Arial"), PointSize));
    Report->PrintIfEmpty = true;
    // A detail band of zero height; the components lie on the page itself, not in the band.
    auto *Detail = new TQRBand(Report, TQRBandType::rbDetail, 0);
    Detail->setObjectName(QStringLiteral("DetailBand"));
    // Every Add helper builds on FPage, so CreateReport must run before any of them.
    FPage = Report;
    return Report;
}

void TreportBase::SetPrintActive(QObject *Control, bool Active)
{
    // A null Control or a non-report object fails every cast and is left unchanged.
    if (auto *L = dynamic_cast<TQRLabel *>(Control)) {
        L->FontColor = Active ? QColor(Qt::black) : GreyedColor;
        L->Frame.Color = Active ? QColor(Qt::black) : GreyedColor;
    } else if (auto *S = dynamic_cast<TQRShape *>(Control)) {
        S->Pen.Style = Active ? Qt::SolidLine : Qt::DotLine;
    } else if (auto *B = dynamic_cast<TQRCheckBox *>(Control)) {
        B->Frame.Style = Active ? Qt::SolidLine : Qt::DotLine;
    }
}

void TreportBase::SetActiveByTag(int Mask, bool Active)
{
    // findChildren searches recursively, so it reaches the page's components through the report; a
    // tag of 0 never matches any mask.
    for (TQRComponent *C : findChildren<TQRComponent *>())
        if (C->Tag() & Mask)
            SetPrintActive(C, Active);
}

TQRComponent *TreportBase::CtrlByName(const QString &Name) const
{
    // A linear search over all descendants in findChildren order; with duplicate names the first
    // one found wins.
    for (TQRComponent *C : findChildren<TQRComponent *>())
        if (C->objectName().compare(Name, Qt::CaseInsensitive) == 0)
            return C;
    throw Exception(QStringLiteral("TreportBase.CtrlByName: Control not found: ") + Name);
}

TQRLabel *TreportBase::LabelByName(const QString &Name) const
{
    if (auto *L = dynamic_cast<TQRLabel *>(CtrlByName(Name)))
        return L;
    throw Exception(QStringLiteral("TreportBase.CtrlByName: Control not found: ") + Name);
}

TQRCheckBox *TreportBase::BoxByName(const QString &Name) const
{
    if (auto *B = dynamic_cast<TQRCheckBox *>(CtrlByName(Name)))
        return B;
    throw Exception(QStringLiteral("TreportBase.CtrlByName: Control not found: ") + Name);
}

void TreportBase::SetText(const QString &Name, const QString &Text) const { LabelByName(Name)->SetCaption(Text); }

void TreportBase::SetBox(const QString &Name, bool Checked) const { BoxByName(Name)->SetChecked(Checked); }

TQRLabel *TreportBase::AddLabel(double X, double Y, double W, double H, const QString &Text, const char *Name,
                                double PointSize, Qt::Alignment Align)
{
    auto *L = new TQRLabel(FPage, Text);
    // A component built without a name cannot be found by CtrlByName; it stays as laid out.
    if (Name)
        L->setObjectName(QString::fromLatin1(Name));
    // A point size of 0 keeps the report's font size.
    if (PointSize > 0)
        L->Font.setPointSizeF(PointSize);
    L->SetAlignment(Align);
    L->SetBounds(X, Y, W, H);
    // The tag is whatever BuildTag holds at this moment, so a layout sets BuildTag before a tagged
    // block and resets it after.
    L->SetTag(BuildTag);
    return L;
}

TQRLabel *TreportBase::AddCell(double X, double Y, double W, double H, const char *Name, double PointSize,
                               Qt::Alignment Align)
{
    TQRLabel *L = AddLabel(X, Y, W, H, QString(), Name, PointSize, Align);
    L->Frame.SetAll(true);
    return L;
}

TQRCheckBox *TreportBase::AddBox(double X, double Y, const char *Name, bool Checked, double Size)
{
    auto *B = new TQRCheckBox(FPage);
    if (Name)
        B->setObjectName(QString::fromLatin1(Name));
    B->SetTickStyle(tsTick);
    // Square: Size is used for both width and height.
    B->SetBounds(X, Y, Size, Size);
    B->SetChecked(Checked);
    B->SetTag(BuildTag);
    return B;
}

TQRShape *TreportBase::AddRect(double X, double Y, double W, double H)
{
    auto *S = new TQRShape(FPage, TQRShapeType::qrsRectangle);
    S->SetBounds(X, Y, W, H);
    S->SetTag(BuildTag);
    return S;
}

TQRShape *TreportBase::AddHLine(double X, double Y, double W)
{
    auto *S = new TQRShape(FPage, TQRShapeType::qrsHorLine);
    // A horizontal line is a shape of zero height, and a vertical line one of zero width.
    S->SetBounds(X, Y, W, 0);
    S->SetTag(BuildTag);
    return S;
}

TQRShape *TreportBase::AddVLine(double X, double Y, double H)
{
    auto *S = new TQRShape(FPage, TQRShapeType::qrsVertLine);
    S->SetBounds(X, Y, 0, H);
    S->SetTag(BuildTag);
    return S;
}
