/*
 * Form 3 card. The constructor lays out a header, a 24-row key table (number, holder, code, eight
 * group boxes, master, rights, read) and a group-lock row, naming each fillable component by row
 * and column. At print, FReportBeforePrint looks those components up by the same names. It writes
 * each key's fields from the device's key table, and greys the rows beyond the table's key count
 * and the group columns beyond the device's group count.
 */
#include "configurator/cards/rceutm.h"
#include "common/utext.h"
#include "common/exceptions.h"
#include "report/qrcb.h"
#include "model/deveu.h"

namespace {
// Rights: arm right plus twice the disarm right.
const QString &RightsText(int V)
{
    static const QStringList L{U("(нет)"), U("Вз."), U("Сн."), U("Вз./Сн.")};
    // Masking with 3 keeps the index in 0..3: 1 is arm only, 2 disarm only, 3 both.
    return L.at(V & 3);
}

// Empty for an unused code, else the six bytes in stored order.
QString CodeText(const TEUTMKey &K)
{
    bool Any = false;
    for (uint8_t B : K.Code)
        Any = Any || B != 0;
    if (!Any)
        return QString();
    QString S;
    // Each byte becomes two uppercase hex digits with a leading zero, so a byte of 10 prints as
    // "0A" and six bytes give twelve digits.
    for (uint8_t B : K.Code)
        S += QStringLiteral("%1").arg(B, 2, 16, QLatin1Char('0')).toUpper();
    return S;
}
} // namespace

LORIN_DEFINE_REPORT_CLASS(TrepCEUTM, TreportBase)

TrepCEUTM::TrepCEUTM(QObject *Owner)
    : TDeviceCard(Owner, QPageLayout::Landscape, QMarginsF(7, 7, 7, 7), 10,
                  QStringLiteral("TrepCEUTM.SetDevice: "))
{
    // Runs after TDeviceCard's constructor has created the report and set FPage, so the layout
    // helpers have a page to build on.
    BuildLayout();
}

bool TrepCEUTM::CanAccept(const TDevice *Device)
{
    // Takes the same two class IDs as TrepKVR_Lorin612, so both cards are offered for the same
    // devices; SetDevice also requires a TCustomEUDevice.
    return Device && (Device->ClassID() == 117 || Device->ClassID() == 113);
}

void TrepCEUTM::GetTitle(QString &Title) { Title = U("Форма 3 ППК в БД"); }

void TrepCEUTM::BuildLayout()
{
    // 297 mm of A4 landscape minus the two 7 mm margins.
    const double PageW = 283;
    AddLabel(0, 0, 130, 7, U("Форма 3  ППК в БД__________"), nullptr, 13);

    const double BoxTop = 9;
    TQRLabel *T = AddLabel(2, BoxTop + 0.5, 120, 6, U("Конфигурация Touch Memory"));
    T->Font.setBold(true);

    // Columns: number, holder, code, groups 1..8; then master, rights and
    // read.
    const double X0 = 3;
    // Eleven column widths: number, holder and code, then eight group columns of 8.5 mm (68 mm in
    // all).
    double W[11] = {11, 93, 38};
    for (int G = 0; G < 8; ++G)
        W[3 + G] = 8.5;
    const double MasterW = 18, TypeW = 28, ReadW = 18;
    double X[12];
    X[0] = X0;
    // Running sums from X0 = 3: X[1] = 14, X[2] = 107, X[3] = 145, X[11] = 213, so XMaster = 213,
    // XType = 231, XRead = 259 and XEnd = 277.
    for (int C = 0; C < 11; ++C)
        X[C + 1] = X[C] + W[C];
    const double XMaster = X[11], XType = XMaster + MasterW, XRead = XType + TypeW, XEnd = XRead + ReadW;

    // The head starts at 16 and the rows at 27; 24 rows of 6.6 mm end at 185.4.
    const double HeadTop = BoxTop + 7, HeadH = 11, RowH = 6.6;
    const double RowsTop = HeadTop + HeadH;
    auto Head = [&](double Xl, double Wd, const QString &Text, double Top, double H, double Pt = 0) {
        AddLabel(Xl, Top, Wd, H, Text, nullptr, Pt, Qt::AlignCenter);
    };
    Head(X[0], W[0], U("№"), HeadTop, HeadH);
    Head(X[1], W[1], U("Ф.И.О. Х/О"), HeadTop, HeadH);
    Head(X[2], W[2], U("Код"), HeadTop, HeadH);
    // "Группа" spans all eight group columns in the upper 5.5 mm of the head; the group numbers
    // sit in the lower half.
    Head(X[3], X[11] - X[3], U("Группа"), HeadTop, 5.5);
    for (int G = 1; G <= 8; ++G)
        Head(X[2 + G], W[2 + G], QString::number(G), HeadTop + 5.5, 5.5);
    Head(XMaster, MasterW, U("Мастер"), HeadTop, HeadH);
    Head(XType, TypeW, U("Тип"), HeadTop, 6);
    // A second, smaller head line lists the four rights texts in RightsText's index order.
    Head(XType, TypeW, U("Нет, Вз., Сн., Вз./Сн."), HeadTop + 6, 4.5, 6);
    Head(XRead, ReadW, U("Чтение"), HeadTop, HeadH);
    AddHLine(X[3], HeadTop + 5.5, X[11] - X[3])->Pen.Width = 0.5;

    auto BoxAt = [&](double Xl, double Wd, double Y, const QByteArray &Name) {
        // Centres the box in its cell: in an 8.5 mm group column the offset is (8.5 - 3.6) / 2 =
        // 2.45 mm, and vertically (6.6 - 3.6) / 2 = 1.5 mm.
        AddBox(Xl + (Wd - BoxSize) / 2, Y + (RowH - BoxSize) / 2, Name.constData());
    };
    double Y = RowsTop;
    for (int K = 1; K <= 24; ++K) {
        const QByteArray Kb = QByteArray::number(K);
        AddHLine(X0, Y, XEnd - X0)->Pen.Width = K == 1 ? 1.0 : 0.5;
        // The names built here (TMLabelK, TMCodeK, TMKLockG, TMMasterK, TMTypeK, TMReadK) are the
        // ones FReportBeforePrint looks up.
        AddLabel(X[0], Y, W[0], RowH, QString::number(K), ("TMLabel" + Kb).constData(), 0, Qt::AlignCenter);
        AddLabel(X[2], Y, W[2], RowH, QString(), ("TMCode" + Kb).constData(), 0, Qt::AlignCenter);
        for (int G = 1; G <= 8; ++G)
            BoxAt(X[2 + G], W[2 + G], Y, "TM" + Kb + "Lock" + QByteArray::number(G));
        BoxAt(XMaster, MasterW, Y, "TMMaster" + Kb);
        AddLabel(XType, Y, TypeW, RowH, QString(), ("TMType" + Kb).constData(), 0, Qt::AlignCenter);
        BoxAt(XRead, ReadW, Y, "TMRead" + Kb);
        Y += RowH;
    }
    // The closing line of the key rows and the top of the group-lock row, whose boxes are named
    // TMLock1..TMLock8.
    AddHLine(X0, Y, XEnd - X0);
    AddLabel(X[0] + 1, Y, X[3] - X[0] - 2, RowH, U("Блокировка группы"), nullptr, 0, Qt::AlignRight | Qt::AlignVCenter);
    for (int G = 1; G <= 8; ++G)
        BoxAt(X[2 + G], W[2 + G], Y, "TMLock" + QByteArray::number(G));
    Y += RowH;

    // Ruling: the outer frame of the table and its column lines.
    AddRect(X0, HeadTop, XEnd - X0, Y - HeadTop);
    for (double Xl : {X[1], X[2], XMaster, XType, XRead})
        AddVLine(Xl, HeadTop, Y - HeadTop)->Pen.Width = 0.5;
    // Group dividers 2..8 start below the "Группа" head so it stays one cell; X[3] is drawn at
    // full height apart from them.
    for (int G = 1; G < 8; ++G)
        AddVLine(X[3 + G], HeadTop + 5.5, Y - HeadTop - 5.5)->Pen.Width = 0.5;
    AddVLine(X[3], HeadTop, Y - HeadTop)->Pen.Width = 0.5;
    // The outer frame ends at Y + 2 = 194, inside the 196 mm of the page's printable height.
    AddRect(0, BoxTop, PageW, Y + 2 - BoxTop);
}

void TrepCEUTM::FReportBeforePrint(TQuickRep &, bool &PrintReport)
{
    // Without a device nothing is filled and the report is not printed.
    if (!FDevice) {
        PrintReport = false;
        return;
    }
    const TCustomEUTM *TM = FDevice->TM();
    // A device without a key table prints as one with no key slot.
    const int M = TM ? TM->MaxKeys() : 0;
    // Only the group count is read from the device itself; key rows come from the key table.
    const int G = FDevice->MaxGroupCount();

    for (int K = 1; K <= 24; ++K) {
        const bool Row = K <= M;
        // The default key is never read: every use below is guarded by Row.
        const TEUTMKey Key = Row ? TM->GetTM(K) : TEUTMKey();
        const QString Kn = QString::number(K);
        SetPrintActive(CtrlByName(QStringLiteral("TMLabel") + Kn), Row);
        TQRLabel *Code = LabelByName(QStringLiteral("TMCode") + Kn);
        SetPrintActive(Code, Row);
        Code->SetCaption(Row ? CodeText(Key) : QString());
        for (int Gr = 1; Gr <= 8; ++Gr) {
            TQRCheckBox *B = BoxByName(QStringLiteral("TM%1Lock%2").arg(K).arg(Gr));
            // A group box beyond the device's group count is greyed, but it still shows the key's
            // InGroup bit when the row is in use.
            SetPrintActive(B, Row && Gr <= G);
            B->SetChecked(Row && Key.InGroup[Gr - 1]);
        }
        TQRCheckBox *Master = BoxByName(QStringLiteral("TMMaster") + Kn);
        SetPrintActive(Master, Row);
        Master->SetChecked(Row && Key.Master);
        TQRLabel *Type = LabelByName(QStringLiteral("TMType") + Kn);
        SetPrintActive(Type, Row);
        Type->SetCaption(Row ? RightsText((Key.ArmRight ? 1 : 0) + (Key.DisarmRight ? 2 : 0)) : QString());
        TQRCheckBox *Read = BoxByName(QStringLiteral("TMRead") + Kn);
        SetPrintActive(Read, Row);
        Read->SetChecked(Row && Key.ReadAtPowerUp);
    }
    for (int Gr = 1; Gr <= 8; ++Gr) {
        TQRCheckBox *B = BoxByName(QStringLiteral("TMLock%1").arg(Gr));
        SetPrintActive(B, Gr <= G);
        // Without a key table every lock box is cleared; the boxes beyond the group count are also
        // greyed.
        B->SetChecked(TM && TM->GetTMLock(Gr));
    }
    PrintReport = true;
}
