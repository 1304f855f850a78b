/*
 * Form 2 card for devices that cast to TKVRDevice or TLorin612Device. The constructor lays out two
 * halves: on the left the device table, the group table, the relay table and footnotes; on the
 * right a zone grid of eight inputs with four sub-inputs each, plus two Set rows. Components carry
 * names for the fill, and the blocks only some panels have carry BuildTag 1 (inputs 7 and 8) or 2
 * (the S2 row). At print, FReportBeforePrint branches on whether the device is a TKVRDevice: it
 * fills texts and boxes, greys what that panel lacks, and fills each grid row through FillZoneRow
 * by connection word.
 */
#include "configurator/cards/rkvrlorin6.h"
#include "common/utext.h"
#include "common/exceptions.h"
#include "report/qrcb.h"
#include "model/deveu.h"
#include "model/kvr.h"
#include "model/lorin612.h"

namespace {
// This card's own value texts (the unit letter of the switching times is the
// Latin "c").
const QString &TableText(const QStringList &Table, int Index)
{
    // An index outside the table raises ERangeError and ends the fill instead of printing a blank;
    // for SwitchingTexts, 4 gives "(нет)" and 5 raises.
    if (Index < 0 || Index >= Table.size())
        throw ERangeError();
    return Table[Index];
}
const QStringList &ZoneTypeTexts()
{
    // Indexed by the zone's Type(): 0, 1, 2.
    static const QStringList L{U("Нормальный"), U("Обрыв-Норма"), U("Set")};
    return L;
}
const QStringList &AttributeTexts()
{
    // Indexed by the zone's Attribute(): 0..3.
    static const QStringList L{U("Нет"), U("24 ч."), U("Т. вх./П. вых."), U("П. вх./вых.")};
    return L;
}
const QStringList &SwitchingTexts()
{
    // Indexed by a relay's Switching value: 0..4.
    static const QStringList L{QStringLiteral("0.5 c"), QStringLiteral("1 c"), QStringLiteral("2 c"),
                               QStringLiteral("4 c"), U("(нет)")};
    return L;
}

// The connection word that no zone has.
constexpr uint16_t NoConnection = 0x7F00;

constexpr double SmallPt = 7;   // table heads
constexpr double HeadPt = 6;    // heads of the zone grid
constexpr double CellPt = 8;    // grid and table cells
// LeftW and RightX leave a 3 mm gap; the right half's columns sum to 144 mm, so the grid ends at
// 139 + 144 = 283 = PageW.
constexpr double LeftW = 136;   // left half
constexpr double RightX = 139;  // right half
constexpr double PageW = 283;
} // namespace

LORIN_DEFINE_REPORT_CLASS(TrepKVR_Lorin612, TreportBase)

TrepKVR_Lorin612::TrepKVR_Lorin612(QObject *Owner)
    : TDeviceCard(Owner, QPageLayout::Landscape, QMarginsF(7, 7, 7, 7), CellPt,
                  QStringLiteral("TrepKVR_Lorin612.SetDevice: Can not accept this device"))
{
    // Runs after TDeviceCard's constructor has created the report and set FPage.
    BuildLayout();
}

bool TrepKVR_Lorin612::CanAccept(const TDevice *Device)
{
    // The same two class IDs as TrepCEUTM; FReportBeforePrint then requires one of the two panel
    // classes.
    return Device && (Device->ClassID() == 117 || Device->ClassID() == 113);
}

void TrepKVR_Lorin612::GetTitle(QString &Title) { Title = U("Форма 2 ППК в БД"); }

void TrepKVR_Lorin612::BuildLayout()
{
    AddLabel(0, 0, 120, 7, U("Форма 2  ППК в БД__________"), nullptr, 13);
    AddLabel(0, 7.5, LeftW, 5, U("ППК______________зав. Номер __________; плата №__________."), nullptr, 9);
    AddLabel(LeftW, 7.5, PageW - LeftW, 5,
             U("Дата программирования _______________________, подпись _______________"), nullptr, 9,
             Qt::AlignRight | Qt::AlignVCenter);
    // BuildTag stays 0 through BuildDeviceTables; BuildZoneGrid sets it for tagged blocks and
    // resets it to 0 at its end.
    BuildDeviceTables();
    BuildZoneGrid();
}

void TrepKVR_Lorin612::BuildDeviceTables()
{
    double Y = 14;
    TQRLabel *T = AddLabel(0, Y, LeftW, 5, U("Конфигурация прибора"), nullptr, 10);
    T->Font.setBold(true);
    Y += 5.5;

    // A legend pair: a ticked box with its text, then a clear one.
    auto Legend = [&](double X, double Yc, const char *Yes, const char *No) {
        // Yc is the vertical centre of the pair; the box is centred on it and the 4 mm labels
        // start 2 mm above it.
        AddBox(X, Yc - BoxSize / 2, nullptr, true);
        TQRLabel *L1 = AddLabel(X + BoxSize, Yc - 2, 12, 4, U(Yes), nullptr, SmallPt);
        L1->SetAutoSize(true);
        // The second box starts 1 mm after the first label's Left plus Width, read after
        // SetAutoSize(true).
        const double X2 = L1->Left() + L1->Width() + 1;
        AddBox(X2, Yc - BoxSize / 2, nullptr, false);
        TQRLabel *L2 = AddLabel(X2 + BoxSize, Yc - 2, 12, 4, U(No), nullptr, SmallPt);
        L2->SetAutoSize(true);
    };

    // Device table: captions on the left, values on the right.
    const double CapW = 42, ValX = CapW + 1, ValW = LeftW - ValX;
    const double TableTop = Y;
    auto Caption = [&](double H, const char *Text) {
        TQRLabel *L = AddLabel(0, Y, CapW, H, U(Text));
        L->SetWordWrap(true);
    };
    auto Rule = [&] { AddHLine(0, Y, LeftW)->Pen.Width = 0.5; };

    Caption(6, "Название прибора");
    AddLabel(ValX, Y, ValW, 6, QString(), "DeviceName");
    Y += 6;
    Rule();
    Caption(8, "Устройства расширения подключены ко входам");
    for (int I = 1; I <= 8; ++I) {
        // Inputs are 11.5 mm apart from 44: input 8's label starts at 124.5 and its box ends at
        // 133.6, inside the 136 mm half.
        const double X = ValX + 1 + (I - 1) * 11.5;
        const QByteArray N = QByteArray::number(I);
        // Only inputs 7 and 8 get named labels, so the fill can grey them on a panel without those
        // inputs.
        AddLabel(X, Y, 5.5, 8, QStringLiteral("Z") + QString::number(I), I >= 7 ? ("EU" + N + "Label").constData() : nullptr);
        AddBox(X + 5.5, Y + (8 - BoxSize) / 2, ("EU" + N).constData());
    }
    Y += 8;
    Rule();
    Caption(13.5, "Информативность шлейфа");
    // Each text is paired with the box it labels; the fill checks ZInf1..ZInf3 for informativity
    // 0..2.
    const char *Inf[3][2] = {{"КЗ, Норма, Обрыв", "ZInf1"},
                             {"КЗ, Норма, Обрыв, Тревога", "ZInf2"},
                             {"КЗ, Норма, Неисправность, Обрыв, Тревога", "ZInf3"}};
    for (int I = 0; I < 3; ++I) {
        // Three 4.3 mm lines from Y + 0.3 end at Y + 13.2, inside the 13.5 mm row.
        AddLabel(ValX, Y + 0.3 + I * 4.3, 68, 4.3, U(Inf[I][0]));
        AddBox(ValX + 69, Y + 0.3 + I * 4.3 + (4.3 - BoxSize) / 2, Inf[I][1]);
    }
    Y += 13.5;
    Rule();
    Caption(6, "Режим работы");
    // The mode labels are named too, so the fill can grey them along with their boxes.
    AddLabel(ValX, Y, 38, 6, U("Централизованная охрана"), "DevCentrLabel");
    AddBox(ValX + 38, Y + (6 - BoxSize) / 2, "DevCentr");
    AddLabel(ValX + 46, Y, 30, 6, U("Автономная охрана"), "DevAutLabel");
    AddBox(ValX + 76, Y + (6 - BoxSize) / 2, "DevAut");
    Y += 6;
    Rule();
    Caption(6, "Тип прибора");
    AddLabel(ValX, Y, 16, 6, U("\"Вереск\""));
    AddBox(ValX + 16, Y + (6 - BoxSize) / 2, "DevVeresk");
    AddLabel(ValX + 25, Y, 33, 6, U("\"Ольха\" (2 рубежа)"));
    AddBox(ValX + 58, Y + (6 - BoxSize) / 2, "DevOlkha");
    Y += 6;
    // The frame closes the device table; its only vertical divides captions from values at CapW.
    AddRect(0, TableTop, LeftW, Y - TableTop);
    AddVLine(CapW, TableTop, Y - TableTop)->Pen.Width = 0.5;

    // Groups.
    Y += 2.5;
    AddLabel(0, Y, 52, 6, U("Количество приписанных групп:"));
    TQRLabel *Count = AddLabel(52, Y, 14, 6, QString(), "GroupCount", 0, Qt::AlignCenter);
    // Only a bottom frame line, so the count sits on an underline.
    Count->Frame.DrawBottom = true;
    Y += 7.5;
    const double GTop = Y;
    // The five column widths sum to 122 mm.
    const double GW[5] = {20, 28, 24, 24, 26};
    // Each column's head has up to five lines ended by nullptr; only the indicator column uses all
    // five.
    const char *GHead[5][5] = {{"Номер", "группы", "взятия/", "снятия", nullptr},
                               {"Тип взятия/", "снятия (Set,", "TM, Set и TM", "Set или TM", nullptr},
                               {"Задержка", "на вход", "(нет,6,10,14,", "18,...118)*", nullptr},
                               {"Задержка", "на выход", "(нет,6,10,14,", "18,...118)*", nullptr},
                               {"Индикатор", "подтвержд.", "для группы", "(LED ППК,", "УР1,...УР8)"}};
    const char *GName[5] = {"GNum", "GSet", "GDelayIn", "GDelayOut", "GLed"};
    // HeadH = 5 × 2.9 + 1 = 15.5 mm; eight 4.4 mm rows add 35.2 mm.
    const double LineH = 2.9, HeadH = 5 * LineH + 1, GRow = 4.4;
    double X = 0;
    for (int C = 0; C < 5; ++C) {
        // Stops at the first nullptr.
        for (int L = 0; L < 5 && GHead[C][L]; ++L)
            AddLabel(X, Y + 0.5 + L * LineH, GW[C], LineH, U(GHead[C][L]), nullptr, SmallPt, Qt::AlignCenter);
        for (int R = 1; R <= 8; ++R)
            AddLabel(X, Y + HeadH + (R - 1) * GRow, GW[C], GRow, QString(),
                     (GName[C] + QByteArray::number(R)).constData(), CellPt, Qt::AlignCenter);
        // No divider at X = 0, where the frame drawn below provides the edge.
        if (C > 0)
            AddVLine(X, GTop, HeadH + 8 * GRow)->Pen.Width = 0.5;
        X += GW[C];
    }
    // R = 0 draws the line under the head; each later R draws the top of a data row.
    for (int R = 0; R < 8; ++R)
        AddHLine(0, GTop + HeadH + R * GRow, X)->Pen.Width = 0.5;
    AddRect(0, GTop, X, HeadH + 8 * GRow);
    Y = GTop + HeadH + 8 * GRow + 2.5;

    // Relays.
    AddLabel(0, Y, 80, 5.5, U("Программируемая реакция выходов:"));
    Y += 6;
    const double RTop = Y;
    // Relay table columns: caption, range, relay 1 and relay 2; RX gives 0, 56, 86 and 111, and RW
    // = 136 equals LeftW.
    const double RC[4] = {56, 30, 25, 25};
    const double RX[4] = {0, RC[0], RC[0] + RC[1], RC[0] + RC[1] + RC[2]};
    const double RW = RX[3] + RC[3];
    auto RRow = [&](double H) { AddHLine(0, Y + H, RW)->Pen.Width = 0.5; };
    // Row 1: on/off, with the relay labels as heads.
    {
        const double H = 6;
        // Auto-sized so that the legend can follow the caption's right edge.
        TQRLabel *L = AddLabel(0, Y, 17, H, U("Включена: "));
        L->SetAutoSize(true);
        Legend(L->Left() + L->Width(), Y + H / 2, " - да,", " - нет");
        for (int I = 1; I <= 2; ++I) {
            const QByteArray N = QByteArray::number(I);
            // The relay 1 box sits at 88 and the relay 2 box at 113, each followed by a named
            // label the fill sets to the relay's head text.
            AddBox(RX[1 + I] + 2, Y + (H - BoxSize) / 2, ("EnRele" + N).constData());
            AddLabel(RX[1 + I] + 2 + BoxSize + 1, Y, RC[1 + I] - BoxSize - 4, H, QString(),
                     ("EnRele" + N + "Label").constData());
        }
        RRow(H);
        Y += H;
    }
    // Each row gives its caption, its range text and the name prefix; the relay number 1 or 2 is
    // appended to the prefix.
    const char *Rows[4][3] = {{"Задержка включения, с **", "Нет, 6, 10,..118", "RDelayOn"},
                              {"Задержка выключения, с **", "Нет, 6, 10,..118", "RDelayOff"},
                              {"Следить за восст. шлейфа", "Да, Нет", "RWatch"},
                              {"Переключение", "0.5с,1с,2с,4с,нет", "RChange"}};
    for (const auto &R : Rows) {
        const double H = 4.6;
        AddLabel(0, Y, RC[0], H, U(R[0]));
        AddLabel(RX[1], Y, RC[1], H, U(R[1]), nullptr, SmallPt, Qt::AlignCenter);
        for (int I = 1; I <= 2; ++I)
            AddLabel(RX[1 + I], Y, RC[1 + I], H, QString(), (R[2] + QByteArray::number(I)).constData(), CellPt,
                     Qt::AlignCenter);
        RRow(H);
        Y += H;
    }
    // Each special row has a two-line caption with a legend and one box, RSpec1 in relay 1's
    // column or RSpec2 in relay 2's; the other relay's cell stays empty.
    auto SpecRow = [&](const char *L1, const char *L2, int Relay) {
        const double H = 8.4;
        AddLabel(0, Y + 0.2, RC[0], 4, U(L1));
        TQRLabel *L = AddLabel(0, Y + 4.2, RC[0], 4, U(L2));
        L->SetAutoSize(true);
        Legend(L->Left() + L->Width() + 0.5, Y + 6.2, " - да,", " - нет");
        AddBox(RX[1 + Relay] + (RC[1 + Relay] - BoxSize) / 2, Y + (H - BoxSize) / 2,
               ("RSpec" + QByteArray::number(Relay)).constData());
        Y += H;
    };
    SpecRow("При тревоге включать", "до снятия с охраны", 1);
    // A rule of zero height offset draws the line between the two special rows.
    RRow(0);
    SpecRow("Индикация задержек на вх-вых", "и блокировок взятия", 2);
    AddRect(0, RTop, RW, Y - RTop);
    for (int C = 1; C < 4; ++C)
        AddVLine(RX[C], RTop, Y - RTop)->Pen.Width = 0.5;

    // Footnotes.
    Y += 1.5;
    TQRLabel *N1 = AddLabel(0, Y, LeftW, 3,
                            U("* - 6 сек, 10 сек, 14 сек, 18 сек, 30 сек, 46 сек, 1 мин., 1.5 мин., 2 мин., 2.5 мин., "
                              "3 мин., 3.5 мин., 4 мин., "),
                            nullptr, 6, Qt::AlignLeft | Qt::AlignTop);
    N1->SetWordWrap(true);
    N1->SetAutoStretch(true);
    // The second footnote starts below the first one's NeededHeight, so a wrapped first footnote
    // does not overlap it.
    Y += N1->NeededHeight() + 0.5;
    TQRLabel *N2 = AddLabel(0, Y, LeftW, 3,
                            U("** - нет, 6, 10, 14, 18, 22, 26, 30, 34, 38, 42, 46, 50, 54, 58, 62, 66, 70, 74, 78, "
                              "82, 86, 90, 94, 98, 102, 106, 110, 114, 118"),
                            nullptr, 6, Qt::AlignLeft | Qt::AlignTop);
    N2->SetWordWrap(true);
    N2->SetAutoStretch(true);
}

void TrepKVR_Lorin612::BuildZoneGrid()
{
    const double X0 = RightX;
    // Columns: input, expansion unit, group, present, name, type,
    // attribute, relay 1, relay 2.
    const double W[9] = {17, 18, 16, 18, 16, 19, 20, 10, 10};
    // Column edges: 139, 156, 174, 190, 208, 224, 243, 263, 273 and 283.
    double X[10] = {X0};
    for (int I = 0; I < 9; ++I)
        X[I + 1] = X[I] + W[I];
    const double GridW = X[9] - X0;

    double Y = 14;
    TQRLabel *H1 = AddLabel(X[0], Y, W[0] + W[1], 5, U("Конфигурация прибора"), nullptr, SmallPt, Qt::AlignCenter);
    H1->Font.setBold(true);
    // The first head spans input and expansion unit; the second spans the other seven columns.
    TQRLabel *H2 = AddLabel(X[2], Y, X[9] - X[2], 5, U("Конфигурация шлейфа"), nullptr, SmallPt, Qt::AlignCenter);
    H2->Font.setBold(true);
    Y += 5;
    const double HeadTop = Y, LineH = 2.9, HeadH = 18;
    // Stacks Lines from the top of the head at LineH spacing; only the last line can receive a
    // name.
    auto Head = [&](int Col, int Span, std::initializer_list<const char *> Lines, const char *LastName = nullptr) {
        int L = 0;
        for (const char *Text : Lines) {
            const bool Last = L == int(Lines.size()) - 1;
            AddLabel(X[Col], Y + 0.5 + L * LineH, X[Col + Span] - X[Col], LineH, U(Text),
                     Last ? LastName : nullptr, HeadPt, Qt::AlignCenter);
            ++L;
        }
    };
    auto HeadLegend = [&](int Col) {
        // Smaller 2.6 mm boxes centred 3 mm above the bottom of the 18 mm head.
        const double Yc = Y + HeadH - 3, LB = 2.6;
        const double Xc = X[Col] + 0.8;
        AddBox(Xc, Yc - LB / 2, nullptr, true, LB);
        TQRLabel *Yes = AddLabel(Xc + LB, Yc - 2, 7, 4, U("- да"), nullptr, HeadPt);
        Yes->SetAutoSize(true);
        const double X2 = Yes->Left() + Yes->Width() + 0.4;
        AddBox(X2, Yc - LB / 2, nullptr, false, LB);
        AddLabel(X2 + LB, Yc - 2, 7, 4, U("- нет"), nullptr, HeadPt)->SetAutoSize(true);
    };
    Head(0, 1, {"Используемый", "вход ППК"});
    Head(1, 1, {"Наличие под-", "ключенного УР"});
    HeadLegend(1);
    Head(2, 1, {"Номер группы", "взятия-", "снятия", "(1..8)"}, "ZGroupLabel");
    Head(3, 1, {"Приписка", "шлейфа к ППК"});
    HeadLegend(3);
    Head(4, 1, {"Назв. шл.", "в УР (ППК)"});
    Head(5, 1, {"Тип шлейфа", "Нормальный, Set", "Обрыв-Норма"});
    Head(6, 1, {"Атрибуты шлейфа", "24 часа, П вх/вых", "Т. вх/ П.вых"});
    Head(7, 2, {"Реакция выходов"});
    // Splits the output head 7 mm above its bottom; R1Label and R2Label below the split are named
    // so that the fill can set them.
    AddHLine(X[7], Y + HeadH - 7, X[9] - X[7])->Pen.Width = 0.5;
    AddLabel(X[7], Y + HeadH - 6.5, W[7], 6, QString(), "R1Label", SmallPt, Qt::AlignCenter);
    AddLabel(X[8], Y + HeadH - 6.5, W[8], 6, QString(), "R2Label", SmallPt, Qt::AlignCenter);
    AddVLine(X[8], Y + HeadH - 7, 7)->Pen.Width = 0.5;
    // X[8] is skipped here because that column divides only below the split line drawn just above.
    for (int C = 1; C < 9; ++C)
        if (C != 8)
            AddVLine(X[C], HeadTop, HeadH)->Pen.Width = 0.5;
    Y += HeadH;

    const double RowH = 4.5, GridBox = 3.2;
    // One row's cells; the first two columns are filled by the caller.
    auto CellRow = [&](const QString &Suffix, const QString &ZoneName, bool SetRow) {
        const QByteArray S = Suffix.toLatin1();
        const QByteArray G = SetRow ? S + "Group" : "ZGroup" + S;
        const QByteArray P = SetRow ? S + "Present" : "ZPresent" + S;
        const QByteArray T = SetRow ? S + "Type" : "ZType" + S;
        const QByteArray A = SetRow ? S + "Attr" : "ZAttr" + S;
        const QByteArray R1 = SetRow ? "R1" + S : "R1Z" + S;
        const QByteArray R2 = SetRow ? "R2" + S : "R2Z" + S;
        AddLabel(X[2], Y, W[2], RowH, QString(), G.constData(), CellPt, Qt::AlignCenter);
        AddBox(X[3] + (W[3] - GridBox) / 2, Y + (RowH - GridBox) / 2, P.constData(), false, GridBox);
        // The zone name is fixed text and stays unnamed, so the fill never changes it.
        AddLabel(X[4], Y, W[4], RowH, ZoneName, nullptr, CellPt - 0.5, Qt::AlignCenter);
        AddLabel(X[5], Y, W[5], RowH, QString(), T.constData(), CellPt - 0.5, Qt::AlignCenter);
        AddLabel(X[6], Y, W[6], RowH, QString(), A.constData(), CellPt - 0.5, Qt::AlignCenter);
        AddBox(X[7] + (W[7] - GridBox) / 2, Y + (RowH - GridBox) / 2, R1.constData(), false, GridBox);
        AddBox(X[8] + (W[8] - GridBox) / 2, Y + (RowH - GridBox) / 2, R2.constData(), false, GridBox);
    };
    auto Verticals = [&](double Top, double H, bool InputCols) {
        for (int C = InputCols ? 1 : 2; C < 9; ++C)
            AddVLine(X[C], Top, H)->Pen.Width = 0.5;
    };

    for (int N = 1; N <= 8; ++N) {
        // Inputs 7 and 8 are tagged 1 so that SetActiveByTag(1, K) greys them on a non-TKVRDevice
        // panel.
        BuildTag = N >= 7 ? 1 : 0;
        const double Top = Y;
        const QByteArray Nb = QByteArray::number(N);
        AddHLine(X0, Top, GridW)->Pen.Width = N == 1 ? 1.0 : 0.75;
        // The input label and the unit box span all four sub-rows, 18 mm.
        AddLabel(X[0], Top, W[0], 4 * RowH, QStringLiteral("Z") + QString::number(N),
                 N >= 7 ? ("ZEU" + Nb + "Label").constData() : nullptr, CellPt, Qt::AlignCenter);
        AddBox(X[1] + (W[1] - BoxSize) / 2, Top + (4 * RowH - BoxSize) / 2, ("ZEU" + Nb).constData());
        for (int S = 1; S <= 4; ++S) {
            if (S > 1)
                AddHLine(X[2], Y, X[9] - X[2])->Pen.Width = 0.5;
            const QString Name = S == 1 ? QStringLiteral("Zone 1 (%1)").arg(N) : QStringLiteral("Zone %1").arg(S);
            // The suffix is input then sub-input, so input 3 sub-input 2 gives "32".
            CellRow(QString::number(N) + QString::number(S), Name, false);
            Y += RowH;
        }
        Verticals(Top, 4 * RowH, true);
    }
    for (int S = 1; S <= 2; ++S) {
        // The S2 row is tagged 2 so that SetActiveByTag(2, !K) greys it on a TKVRDevice.
        BuildTag = S == 2 ? 2 : 0;
        const QByteArray Sb = "S" + QByteArray::number(S);
        AddHLine(X0, Y, GridW)->Pen.Width = 0.75;
        // The Set row's label spans the first two columns, so its dividers start at column 2.
        AddLabel(X[0], Y, W[0] + W[1], RowH, QString(), (Sb + "Label").constData(), CellPt, Qt::AlignCenter);
        CellRow(QString::fromLatin1(Sb), U("SET ППК"), true);
        Verticals(Y, RowH, false);
        Y += RowH;
    }
    // Reset so that the outer frame and anything built later carry no tag.
    BuildTag = 0;
    // The grid runs from HeadTop 19 through the 18 mm head, 8 × 18 mm of inputs and 2 × 4.5 mm of
    // Set rows, ending at 190.
    AddRect(X0, HeadTop, GridW, Y - HeadTop);
}

void TrepKVR_Lorin612::FillZoneRow(const QString &Group, const QString &Present, const QString &Type,
                                   const QString &Attr, const QString &R1, const QString &R2, uint16_t Connection)
{
    // Every component is looked up first, so that a missing one fails the
    // run before anything of the row is written.
    TQRLabel *G = LabelByName(Group);
    TQRCheckBox *P = BoxByName(Present);
    TQRLabel *T = LabelByName(Type);
    TQRLabel *A = LabelByName(Attr);
    TQRCheckBox *B1 = BoxByName(R1);
    TQRCheckBox *B2 = BoxByName(R2);
    // A connection with no zone clears the row.
    const TCustomEUZone *Z = FDevice->ZoneByConnection(Connection);
    if (Z) {
        const auto *Grp = dynamic_cast<const TCustomEUGroup *>(Z->Parent());
        // A zone whose parent is not a group shows group 0.
        G->SetCaption(QString::number(Grp ? Grp->Number() : 0));
        P->SetChecked(true);
        T->SetCaption(TableText(ZoneTypeTexts(), Z->Type()));
        A->SetCaption(TableText(AttributeTexts(), Z->Attribute()));
        // Bit 0 of the reaction drives relay 1 and bit 1 relay 2; a reaction of 3 checks both.
        B1->SetChecked(Z->RelayReaction() & 1);
        B2->SetChecked(Z->RelayReaction() & 2);
    } else {
        G->SetCaption(QString());
        P->SetChecked(false);
        T->SetCaption(QString());
        A->SetCaption(QString());
        B1->SetChecked(false);
        B2->SetChecked(false);
    }
}

void TrepKVR_Lorin612::FReportBeforePrint(TQuickRep &, bool &PrintReport)
{
    // Without a device nothing is filled and the report is not printed.
    if (!FDevice) {
        PrintReport = false;
        return;
    }
    const TCustomEUDevice &D = *FDevice;
    const auto *Kvr = dynamic_cast<const TKVRDevice *>(&D);
    // K (the device is a TKVRDevice) drives every panel-specific choice below; a TLorin612Device
    // gives false.
    const bool K = Kvr != nullptr;
    if (!K && !dynamic_cast<const TLorin612Device *>(&D))
        throw Exception(QStringLiteral("Invalid class typecast"));

    // Device name and the expansion units present, in the head and in the
    // zone grid.
    SetText(QStringLiteral("DeviceName"), D.GetCaption());
    // EU1..EU6 and ZEU1..ZEU6 are shared by both panels and filled as reported.
    for (int I = 1; I <= 6; ++I) {
        SetBox(QStringLiteral("EU%1").arg(I), D.GetEUPresent(I - 1));
        SetBox(QStringLiteral("ZEU%1").arg(I), D.GetEUPresent(I - 1));
    }

    // Inputs 7 and 8 exist on the Kavora panel only; the S2 row on the
    // Lorin6-12 panel only.
    for (const char *N : {"EU7", "EU8", "EU7Label", "EU8Label"})
        SetPrintActive(CtrlByName(QString::fromLatin1(N)), K);
    for (int I = 7; I <= 8; ++I) {
        // On a non-TKVRDevice panel inputs 7 and 8 are cleared as well as greyed.
        const bool On = K && D.GetEUPresent(I - 1);
        SetBox(QStringLiteral("EU%1").arg(I), On);
        SetBox(QStringLiteral("ZEU%1").arg(I), On);
    }
    SetActiveByTag(1, K);
    SetActiveByTag(2, !K);

    // Informativity.
    const int Inf = K ? Kvr->ZoneInformativity() : 0;
    for (int I = 1; I <= 3; ++I)
        SetBox(QStringLiteral("ZInf%1").arg(I), Inf == I - 1);

    // Operating mode.
    SetBox(QStringLiteral("DevAut"), K && Kvr->Mode() == 1);
    SetBox(QStringLiteral("DevCentr"), K && Kvr->Mode() != 1);
    for (const char *N : {"DevAut", "DevCentr", "DevAutLabel", "DevCentrLabel"})
        SetPrintActive(CtrlByName(QString::fromLatin1(N)), K);

    // Panel type.
    SetBox(QStringLiteral("DevVeresk"), D.Protocol() == 0);
    SetBox(QStringLiteral("DevOlkha"), D.Protocol() == 1);

    // Groups, in the device's child order.
    SetText(QStringLiteral("GroupCount"), QStringLiteral(" %1 ").arg(D.GroupCount()));
    for (int R = 1; R <= 8; ++R) {
        // Rows beyond GroupCount are cleared, so the table always shows eight rows.
        const TCustomEUGroup *G = R <= D.GroupCount() ? D.Group(R - 1) : nullptr;
        SetText(QStringLiteral("GNum%1").arg(R), G ? QString::number(G->Number()) : QString());
        SetText(QStringLiteral("GSet%1").arg(R), G ? TableText(EUArmTypeNames(), G->ArmType()) : QString());
        SetText(QStringLiteral("GDelayIn%1").arg(R), G ? DelayCaption(G->EntryDelay()) : QString());
        SetText(QStringLiteral("GDelayOut%1").arg(R), G ? DelayCaption(G->ExitDelay()) : QString());
        QString Led;
        // Indicator 8 means the panel's own LED; any other value n prints unit n + 1, so 0 gives
        // "УР 1".
        if (G)
            Led = G->Indicator() == 8 ? U("LED ППК") : U("УР %1").arg(G->Indicator() + 1);
        SetText(QStringLiteral("GLed%1").arg(R), Led);
    }

    // Relay heads.
    SetText(QStringLiteral("EnRele1Label"), K ? U("Реле 1") : U("Реле"));
    SetText(QStringLiteral("EnRele2Label"), K ? U("Реле 2") : U("С/Р 2"));

    // Relays.
    const TCustomEUReleReactTime &Times = EUReleReactTimes();
    for (int I = 0; I < 2; ++I) {
        const TEURele R = D.GetRele(I);
        const QString N = QString::number(I + 1);
        SetBox(QStringLiteral("EnRele") + N, R.Enabled);
        // An enabled relay gets all four values and its special box; a disabled one gets blanks
        // and a cleared box.
        if (R.Enabled) {
            SetText(QStringLiteral("RDelayOn") + N, Times.Text(Times.IndexOf(R.OnDelay)));
            SetText(QStringLiteral("RDelayOff") + N, Times.Text(Times.IndexOf(R.WorkTime)));
            SetText(QStringLiteral("RChange") + N, TableText(SwitchingTexts(), R.Switching));
            SetText(QStringLiteral("RWatch") + N, R.Watch ? U("Да") : U("Нет"));
            SetBox(QStringLiteral("RSpec") + N, R.Special);
            // In special mode relay 1 blanks its watch and off-delay cells, while relay 2 blanks
            // its on-delay, off-delay and watch cells; both keep their switching text.
            if (R.Special) {
                if (I == 0) {
                    SetText(QStringLiteral("RWatch1"), QString());
                    SetText(QStringLiteral("RDelayOff1"), QString());
                } else {
                    SetText(QStringLiteral("RDelayOn2"), QString());
                    SetText(QStringLiteral("RDelayOff2"), QString());
                    SetText(QStringLiteral("RWatch2"), QString());
                }
            }
        } else {
            for (const char *C : {"RDelayOn", "RDelayOff", "RChange", "RWatch"})
                SetText(QString::fromLatin1(C) + N, QString());
            SetBox(QStringLiteral("RSpec") + N, false);
        }
    }

    // Output heads.
    SetText(QStringLiteral("R1Label"), K ? U("Р1") : U("Р"));
    SetText(QStringLiteral("R2Label"), K ? U("Р2") : U("С/Р 2"));

    // The zone grid: input i div 4, sub-input i mod 4; rows beyond the
    // panel's inputs use a connection that no zone has.
    for (int I = 0; I < 32; ++I) {
        const QString NS = QString::number(I / 4 + 1) + QString::number(I % 4 + 1);
        const uint16_t C = I <= (K ? 31 : 23) ? uint16_t(((I / 4) << 8) + I % 4) : NoConnection;
        FillZoneRow(QStringLiteral("ZGroup") + NS, QStringLiteral("ZPresent") + NS, QStringLiteral("ZType") + NS,
                    QStringLiteral("ZAttr") + NS, QStringLiteral("R1Z") + NS, QStringLiteral("R2Z") + NS, C);
    }

    // The Set inputs.
    SetText(QStringLiteral("S1Label"), K ? U("SET ППК") : U("S1 ППК"));
    SetText(QStringLiteral("S2Label"), K ? QString() : U("S2 ППК"));
    const uint16_t S1 = K ? EUSetInputConnection : Lorin612S1Connection;
    const uint16_t S2 = K ? NoConnection : Lorin612S2Connection;
    FillZoneRow(QStringLiteral("S1Group"), QStringLiteral("S1Present"), QStringLiteral("S1Type"),
                QStringLiteral("S1Attr"), QStringLiteral("R1S1"), QStringLiteral("R2S1"), S1);
    FillZoneRow(QStringLiteral("S2Group"), QStringLiteral("S2Present"), QStringLiteral("S2Type"),
                QStringLiteral("S2Attr"), QStringLiteral("R1S2"), QStringLiteral("R2S2"), S2);

    // Reached only after every lookup and table index has succeeded; any failure raises before
    // this point.
    PrintReport = true;
}
