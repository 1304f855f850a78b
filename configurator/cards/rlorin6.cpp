/*
 * Lays out and fills a one-page portrait card for a single device. The constructor draws the fixed
 * layout once: labels, named cells and check boxes. Before each print, FReportBeforePrint takes
 * the device's variant flags and tactic and writes values into those controls by name. Names built
 * in BuildLayout (such as "Z3Type" or "RS4_5") must match the strings composed in
 * FReportBeforePrint, so renaming one side silently breaks the other. Framed boxes opened with a
 * nonzero tag are switched as a whole by SetActiveByTag with that same tag. Boxes opened with tag
 * 0 are filled on every print.
 */
#include "configurator/cards/rlorin6.h"
#include "common/utext.h"
#include "common/exceptions.h"
#include "report/qrcb.h"
#include "model/lorin6.h"
#include <cstdlib>

namespace {
// Empty for 0, else the decimal value.
QString NumberText(uint32_t V) { return V == 0 ? QString() : QString::number(V); }

// RowStep exceeds RowH by 0.7, which leaves that gap between consecutive caption rows.
constexpr double RowH = 5.5; // a caption with its cell
constexpr double RowStep = 6.2;
constexpr double Head = 5.0; // a box's heading
// Space left under each framed box in the right column; it is subtracted again after the last box
// to find where the column ends.
constexpr double BoxGap = 1.6;
} // namespace

LORIN_DEFINE_REPORT_CLASS(TrepLorin6, TreportBase)

TrepLorin6::TrepLorin6(QObject *Owner)
    : TDeviceCard(Owner, QPageLayout::Portrait, QMarginsF(12, 6, 8, 6), 10,
                  QStringLiteral("TrepLorin6.SetDevice: Can not accept this device"))
{
    // The layout is built only here, so FReportBeforePrint can only change captions, boxes and the
    // activity of controls created in BuildLayout.
    BuildLayout();
}

// A null device gives false; otherwise the class ID alone decides.
bool TrepLorin6::CanAccept(const TDevice *Device) { return Device && Device->ClassID() == 103; }

void TrepLorin6::GetTitle(QString &Title) { Title = U("Форма 1 ППК в БД"); }

void TrepLorin6::BuildLayout()
{
    // Everything is placed inside this width of 190, and the right column ends at it.
    const double PageW = 190;
    // Header.
    AddLabel(0, 0, 110, 7, U("Форма 1  ППК в БД__________"), nullptr, 13);
    TQRLabel *Card = AddLabel(100, 0, PageW - 100, 7, U("Карточка прибора Лорин-6"), nullptr, 13,
                              Qt::AlignRight | Qt::AlignVCenter);
    Card->Font.setItalic(true);
    Card->Font.setUnderline(true);

    const double Top = 9;
    const double Mid = 94;

    // Left column: captions with their cells.
    const double LW = 91, CapW = 64, CellX = CapW, CellW = LW - CapW;
    // Y is the running top of the next row; each helper moves it below what it drew.
    double Y = Top;
    // The caption is 64 wide and the cell runs from 64 to 91, so it is 27 wide. A null cell name
    // gives a cell that FReportBeforePrint cannot address, so it stays blank for hand entry.
    auto Row = [&](const char *Caption, const char *Cell) {
        AddLabel(0, Y, CapW, RowH, U(Caption));
        AddCell(CellX, Y, CellW, RowH, Cell);
        Y += RowStep;
    };
    // The caption sits on its own 5-high line, the full-width cell of height H goes below it, then
    // a 0.7 gap follows; for H = 16, Y moves by 21.7.
    auto WideRow = [&](const char *Caption, double H) {
        AddLabel(0, Y, LW, 5, U(Caption));
        AddCell(0, Y + 5, LW, H);
        Y += 5 + H + 0.7;
    };
    Row("Адрес ПЦО", nullptr);
    Row("Сетевой номер ППК", "R_NETAddr");
    Row("Номер ППК в базе данных", "R_PPKAddr");
    WideRow("Адрес установки ППК", 7);
    Row("Номер радиостанции", nullptr);
    Row("Дата ввода в эксплуатацию", nullptr);
    WideRow("Место установки на объекте", 16);
    Row("Порядковый номер ППК на объекте", nullptr);
    Row("Заводской номер ППК", nullptr);
    Row("Программная версия микросхемы УУ", nullptr);

    // Zones of the printed tactic.
    Y += 2;
    const double ZoneTop = Y;
    // Each column starts where the previous one ends, so ColX becomes {0.5, 10.5, 39.5, 57.5,
    // 68.5, 80.5, 90.5} and the grid ends just inside the 91-wide left column.
    const double ColW[6] = {10, 29, 18, 11, 12, 10};
    double ColX[7] = {0.5};
    for (int I = 0; I < 6; ++I)
        ColX[I + 1] = ColX[I] + ColW[I];
    AddLabel(1, Y, 40, Head, U("Шлейфы "));
    Y += Head;
    const char *Heads[6] = {"Вход", "Тип", "Принадл", "Реле", "18 кГц", "С/Р2"};
    for (int I = 0; I < 6; ++I)
        AddLabel(ColX[I], Y, ColW[I], 5, U(Heads[I]), nullptr, 0, Qt::AlignCenter);
    Y += 5.5;
    const double ZRow = 6.2;
    // Rows 1 to 6 are zones with cells named Z1 to Z6. Row 7 is the tamper loop: its type and
    // group cells are unnamed and get fixed captions, and its boxes are named Tam plus the suffix.
    for (int N = 1; N <= 7; ++N) {
        const bool Tamper = N == 7;
        const QByteArray P = "Z" + QByteArray::number(N);
        AddLabel(ColX[0], Y, ColW[0], RowH, Tamper ? U("НСД") : U("ШЛ%1").arg(N));
        TQRLabel *TypeCell = AddCell(ColX[1], Y, ColW[1], RowH, Tamper ? nullptr : (P + "Type").constData());
        TQRLabel *GroupCell = AddCell(ColX[2], Y, ColW[2], RowH, Tamper ? nullptr : (P + "Group").constData());
        if (Tamper) {
            TypeCell->SetCaption(U("Круглосуточный"));
            GroupCell->SetCaption(U("Группа 1"));
        }
        const char *Suffix[3] = {"Rele", "18", "LR2"};
        for (int B = 0; B < 3; ++B) {
            const QByteArray Name = (Tamper ? QByteArray("Tam") : P) + Suffix[B];
            // Each box is centred horizontally in its column and vertically in the row.
            AddBox(ColX[3 + B] + (ColW[3 + B] - BoxSize) / 2, Y + (RowH - BoxSize) / 2, Name.constData());
        }
        Y += ZRow;
    }
    // The frame reaches 1 below the last row, and LeftEnd repeats that bottom edge.
    AddRect(0, ZoneTop, LW, Y - ZoneTop + 1);
    const double LeftEnd = Y + 1;

    // Right column: name, variant, reaction time and the module boxes.
    const double X0 = Mid + 3, RW = PageW - X0;
    // The right column starts at 97 (Mid + 3), is 93 wide and shares Top with the left column.
    Y = Top;
    AddLabel(X0, Y, 22, RowH, U("Название"));
    AddCell(X0 + 22, Y, RW - 22, RowH, "DeviceName");
    Y += RowStep;
    AddLabel(X0, Y, RW, 4.8, U("Исполнение прибора"));
    AddCell(X0, Y + 4.8, RW, RowH, "DeviceType");
    Y += 4.8 + RowStep;
    AddLabel(X0, Y, 46, RowH, U("Время реакции шлейфов"));
    AddCell(X0 + 46, Y, RW - 46, RowH, "ZoneTime");
    Y += RowStep + 0.6;

    double BoxTop = 0;
    // BuildTag stays at the box's tag until EndBox resets it to 0. The tags used here (1, 2, 4, 8,
    // 16) are the ones FReportBeforePrint passes to SetActiveByTag.
    auto BeginBox = [&](const char *Heading, int Tag) {
        BuildTag = Tag;
        BoxTop = Y;
        AddLabel(X0 + 1, Y, RW - 2, Head, U(Heading));
        Y += Head;
    };
    auto EndBox = [&] {
        // The frame runs from the heading's top to the current Y plus a 0.8 margin.
        AddRect(X0, BoxTop, RW, Y - BoxTop + 0.8);
        Y += 0.8 + BoxGap;
        BuildTag = 0;
    };
    // Without CellW2, the cell fills the rest of the box and ends 1 inside the frame; for example,
    // CapW2 = 32 gives a cell 93 - 2 - 32 = 59 wide.
    auto BoxRow = [&](const char *Caption, double CapW2, const char *Cell, double CellW2 = 0) {
        AddLabel(X0 + 1, Y, CapW2, RowH, U(Caption));
        AddCell(X0 + 1 + CapW2, Y, CellW2 > 0 ? CellW2 : RW - 2 - CapW2, RowH, Cell);
    };
    auto CheckRow = [&](double X, const char *Box, const char *Text) {
        AddBox(X, Y + (RowH - BoxSize) / 2, Box);
        AddLabel(X + BoxSize + 1, Y, 60, RowH, U(Text));
    };

    BeginBox("Модем 18 кГц (Лорин-КМ) ", 1);
    BoxRow("Протокол обмена", 32, "M18Prot");
    Y += RowStep;
    CheckRow(X0 + 2, "M18Ruta", "Поддержка протокола \"Рута-Центр\"");
    Y += RowStep;
    EndBox();

    BeginBox("Интерфейс RS-485 (Лорин-RS4) ", 2);
    // This label has an empty caption; FReportBeforePrint writes one of two headings into it
    // depending on master mode.
    AddLabel(X0 + 1, Y, RW - 2, RowH, QString(), "RS4_Type");
    Y += RowStep;
    for (int K = 1; K <= 8; ++K) {
        // Boxes are 11.5 apart, so K = 8 puts its number at 179.5 and its box at 183.5, still
        // inside the 190 width.
        const double X = X0 + 2 + (K - 1) * 11.5;
        AddLabel(X, Y, 4, RowH, QString::number(K));
        AddBox(X + 4, Y + (RowH - BoxSize) / 2, ("RS4_" + QByteArray::number(K)).constData());
    }
    Y += RowStep;
    EndBox();

    BeginBox("Интерфейс RS-232 (Лорин-RS2) ", 4);
    BoxRow("Протокол обмена", 32, "RS232Prot");
    Y += RowStep;
    BoxRow("Сетевой адрес ПЦН", 36, "RS232Pad", 30);
    Y += RowStep;
    EndBox();

    BeginBox("Радиоканал (ORA-PM) ", 8);
    AddLabel(X0 + 1, Y, 20, RowH, U("Адрес ПЦО"));
    AddCell(X0 + 21, Y, 22, RowH, "R_PCO");
    AddLabel(X0 + 47, Y, 20, RowH, U("Адрес ППК"));
    AddCell(X0 + 67, Y, RW - 68, RowH, "R_PPK");
    Y += RowStep;
    BoxRow("Время контроля канала", 44, "R_CHAN");
    Y += RowStep;
    AddLabel(X0 + 1, Y, 46, RowH, U("Ретрансляция телеграммы"));
    // There are four rows, each with a receive cell and a transmit cell. Each row advances by RowH
    // + 0.3 rather than RowStep, which keeps the pairs tight.
    for (int K = 1; K <= 4; ++K) {
        const double X = X0 + 49;
        AddLabel(X, Y, 5, RowH, QString::number(K), nullptr, 0, Qt::AlignCenter);
        AddCell(X + 6, Y, 18, RowH, ("R_Rec" + QByteArray::number(K)).constData());
        // The width 93 - 49 - 25 - 1 = 18 puts the transmit cell at 171 to 189, 1 inside the
        // frame.
        AddCell(X + 25, Y, RW - 49 - 25 - 1, RowH, ("R_Trm" + QByteArray::number(K)).constData());
        Y += RowH + 0.3;
    }
    EndBox();

    // The first group box uses tag 0 and so is never switched. The second uses 16 and follows
    // whether the tactic has a second group.
    auto GroupBox = [&](const char *Heading, int Tag, int G) {
        BeginBox(Heading, Tag);
        const QByteArray P = "G" + QByteArray::number(G);
        BoxRow("Тип взятия/снятия", 38, (P + "SetType").constData());
        Y += RowStep;
        BoxRow("Задержка на вход", 38, (P + "DelayIn").constData(), 24);
        Y += RowStep;
        BoxRow("Задержка на выход", 38, (P + "DelayOut").constData(), 24);
        Y += RowStep;
        EndBox();
    };
    GroupBox("Первая группа шлейфов ", 0, 1);
    GroupBox("Вторая группа шлейфов ", 16, 2);

    // Both relay boxes use tag 0. The watch check box shares the delay row, starting at X0 + 58.
    auto ReleBox = [&](const char *Heading, const char *Prefix) {
        BeginBox(Heading, 0);
        const QByteArray P(Prefix);
        BoxRow("Реакция", 18, (P + "Type").constData());
        Y += RowStep;
        BoxRow("Время работы, сек.", 36, (P + "Delay").constData(), 16);
        CheckRow(X0 + 58, (P + "Watch").constData(), "Следить за шл.");
        Y += RowStep;
        EndBox();
    };
    ReleBox("Настройка реле ", "Rele");
    ReleBox("Настройка выхода С/Р 2 ", "LR2");

    // Removing the trailing BoxGap makes RightEnd the bottom of the last frame.
    const double RightEnd = Y - BoxGap;
    const double ColumnsEnd = std::max(LeftEnd, RightEnd);
    // The divider runs down to the bottom of whichever column is taller.
    AddVLine(Mid, Top, ColumnsEnd - Top);

    // Footer: notes and signatures, written by hand.
    Y = ColumnsEnd + 1.5;
    AddLabel(0, Y, 40, RowH, U("Примечания"));
    Y += RowH;
    // Five ruled lines, 5.5 apart, for handwritten notes.
    for (int I = 0; I < 5; ++I) {
        Y += 5.5;
        AddHLine(0, Y, PageW)->Pen.Width = 0.5;
    }
    Y += 1.5;
    // Draws the caption, then a line from the caption's end to the row's lower edge minus 1.
    auto SignLine = [&](double X, double W, const char *Caption, double CapW2) {
        AddLabel(X, Y, CapW2, RowH, U(Caption));
        AddHLine(X + CapW2, Y + RowH - 1, W - CapW2);
    };
    SignLine(0, PageW, "Ответственный инспектор", 48);
    Y += RowStep + 0.3;
    SignLine(0, PageW, "Контрольная проверка шлейфов проведена", 78);
    Y += RowStep + 0.3;
    // These two signature lines share one row, split between 0 to 90 and 100 to 190.
    SignLine(0, 90, "База данных проверена", 44);
    SignLine(100, PageW - 100, "Администратор ПЦН", 38);
}

void TrepLorin6::FReportBeforePrint(TQuickRep &, bool &PrintReport)
{
    // Without a device nothing is printed.
    if (!FDevice) {
        PrintReport = false;
        return;
    }
    const TLorin6Device &D = *FDevice;
    // The variant indexes both VariantFlags and VariantNames; the vf* bits of F decide which boxes
    // are active.
    const uint32_t F = VariantFlags[D.Variant()];

    // The automated monitoring tactic, or for the autonomous variant 0 the
    // other one.
    const TLorin6Tactic *Tactic = D.TacticByKind(D.Variant() != 0 ? 1 : 0);
    // A missing tactic aborts with an exception instead of printing a card without zones.
    if (!Tactic)
        throw Exception(QStringLiteral("TrepLorin6.FReportBeforePrint: the device has no tactic to print"));

    // Device name, type with its variant, and zone reaction time.
    SetText(QStringLiteral("DeviceName"), D.Name());
    // The text reads as the type name, then ":(", the variant name and ") ".
    SetText(QStringLiteral("DeviceType"), D.DeviceTypeName() + QStringLiteral(":(") + VariantNames[D.Variant()] +
                                              QStringLiteral(") "));
    SetText(QStringLiteral("ZoneTime"), ZoneReactionNames[D.ZoneReactionTime()]);

    // 18 kHz modem.
    bool Active = F & vfModem18;
    SetActiveByTag(1, Active);
    if (Active) {
        QString Prot;
        // When bit 0 of Protocol is clear, the first name is used whatever the packet flag. When
        // it is set, vfPacket chooses between the packet and plain names.
        if (!(D.Protocol() & 1))
            Prot = U("АИУС \"Ольха\"");
        else if (F & vfPacket)
            Prot = U("КИСЦО \"Вереск\" пакетный");
        else
            Prot = U("КИСЦО \"Вереск\"");
        SetText(QStringLiteral("M18Prot"), Prot);
        SetBox(QStringLiteral("M18Ruta"), D.IsRuta());
    } else {
        // Clearing the values makes an inactive modem box print empty.
        SetText(QStringLiteral("M18Prot"), QString());
        SetBox(QStringLiteral("M18Ruta"), false);
    }

    // RS-485: the master's set of connected panels, or the own number.
    Active = F & vfRS485;
    SetActiveByTag(2, Active);
    const bool Master = F & vfRS485Master;
    if (Active)
        SetText(QStringLiteral("RS4_Type"), Master ? U("Номера приписанных сетевых ППК") : U("Сетевой номер прибора"));
    // The loop also runs when the box is inactive, so all eight boxes are cleared then.
    for (int K = 1; K <= 8; ++K) {
        bool On = false;
        if (Active)
            On = Master ? ((D.NetNumber() >> (K - 1)) & 1) != 0 : D.NetNumber() == K;
        SetBox(QStringLiteral("RS4_%1").arg(K), On);
    }

    // RS-232.
    Active = F & vfRS232;
    SetActiveByTag(4, Active);
    SetText(QStringLiteral("RS232Prot"),
            !Active ? QString() : D.Protocol() != 0 ? U("СРП \"Финсигнал\"") : U("КИСЦО \"Вереск\""));
    // The address is shown only with a nonzero protocol, the case named above as the second
    // protocol.
    SetText(QStringLiteral("RS232Pad"), Active && D.Protocol() != 0 ? D.PadAddress() : QString());

    // Radio channel.
    Active = F & vfRadio;
    SetActiveByTag(8, Active);
    QString Chan;
    if (Active) {
        // The nearest check period; the earlier entry on a tie.
        int64_t Best = -1;
        // The whole table is scanned. Signed 64-bit arithmetic keeps the difference from wrapping
        // when an entry is below the stored time. With a time of 45 and entries 30 and 60, both
        // differ by 15, and the strict < keeps the caption of 30.
        for (const TLorin6ChannelCheckEntry &E : ChannelCheckTable) {
            const int64_t Diff = std::llabs(int64_t(E.Seconds) - int64_t(D.ChannelCheckTime()));
            if (Best < 0 || Diff < Best) {
                Best = Diff;
                Chan = E.Caption;
            }
        }
    }
    SetText(QStringLiteral("R_PCO"), Active ? NumberText(D.Address1()) : QString());
    SetText(QStringLiteral("R_PPK"), Active ? NumberText(D.Address2()) : QString());
    SetText(QStringLiteral("R_CHAN"), Chan);
    for (int K = 1; K <= 4; ++K) {
        // The low 16 bits fill the receive cell and the high 16 bits the transmit cell: 0x00050003
        // prints "3" and "5". Zero halves print empty through NumberText.
        const uint32_t Pair = Active ? D.GetRetrans(K) : 0;
        SetText(QStringLiteral("R_Rec%1").arg(K), NumberText(Pair & 0xFFFF));
        SetText(QStringLiteral("R_Trm%1").arg(K), NumberText(Pair >> 16));
    }

    // Packet mode addresses.
    Active = F & vfPacket;
    // Address1 and Address2 also feed the radio box, so one pair of values appears in both places.
    SetPrintActive(CtrlByName(QStringLiteral("R_NETAddr")), Active);
    SetPrintActive(CtrlByName(QStringLiteral("R_PPKAddr")), Active);
    SetText(QStringLiteral("R_NETAddr"), Active ? NumberText(D.Address1()) : QString());
    SetText(QStringLiteral("R_PPKAddr"), Active ? NumberText(D.Address2()) : QString());

    // The groups; the second one's band only when the tactic has two.
    auto FillGroup = [this](const TLorin6Group *G, int N) {
        const QString P = QStringLiteral("G%1").arg(N);
        SetText(P + QStringLiteral("SetType"), G ? ArmTypeNames[G->ArmType()] : QString());
        SetText(P + QStringLiteral("DelayIn"), G ? DelayCaption(G->EntryDelay()) : QString());
        SetText(P + QStringLiteral("DelayOut"), G ? DelayCaption(G->ExitDelay()) : QString());
    };
    FillGroup(Tactic->GroupByNumber(1), 1);
    // The second group's box is active only when the tactic has more than one group; otherwise its
    // three cells are cleared.
    Active = Tactic->GroupCount() > 1;
    SetActiveByTag(16, Active);
    FillGroup(Active ? Tactic->GroupByNumber(2) : nullptr, 2);

    // Zone rows.
    for (int N = 0; N < 6; ++N) {
        const QString P = QStringLiteral("Z%1").arg(N + 1);
        // Grid row Z(N+1) shows the zone on connection N, so Z1 is connection 0.
        const TLorin6Zone *Z = Tactic->FindZone(uint16_t(N));
        const auto *G = Z ? dynamic_cast<const TLorin6Group *>(Z->Parent()) : nullptr;
        SetText(P + QStringLiteral("Type"), Z ? ZoneTypeNames[Z->Type()] : QString());
        // A zone whose parent is not a group shows group 0. A missing zone shows "(нет)", an empty
        // type and no ticked boxes.
        SetText(P + QStringLiteral("Group"), Z ? U("Группа ") + QString::number(G ? G->Number() : 0) : U("(нет)"));
        const uint16_t O = Z ? Z->Outputs() : 0;
        // Output bits are 2 for the relay, 4 for 18 kHz and 1 for output 2; the tamper row below
        // uses the same mapping.
        SetBox(P + QStringLiteral("Rele"), O & 2);
        SetBox(P + QStringLiteral("18"), O & 4);
        SetBox(P + QStringLiteral("LR2"), O & 1);
    }

    // Tamper loop.
    SetBox(QStringLiteral("TamRele"), Tactic->TamperOutputs() & 2);
    SetBox(QStringLiteral("Tam18"), Tactic->TamperOutputs() & 4);
    SetBox(QStringLiteral("TamLR2"), Tactic->TamperOutputs() & 1);

    // Relay and output К2.
    auto FillRele = [this, Tactic](int Index, const QString &P) {
        const uint16_t Mode = Tactic->GetReleMode(Index);
        SetText(P + QStringLiteral("Type"), ReleModeNames[Mode]);
        // Only mode 1 shows a time and a watch flag. The time caption comes from looking up the
        // stored time's index in ReleReactTimes and taking the text at that index.
        if (Mode == 1) {
            SetText(P + QStringLiteral("Delay"), ReleReactTimes.Text(ReleReactTimes.IndexOf(Tactic->GetReleTime(Index))));
            SetBox(P + QStringLiteral("Watch"), Tactic->GetReleWatch(Index) != 0);
        } else {
            SetText(P + QStringLiteral("Delay"), U("(нет)"));
            SetBox(P + QStringLiteral("Watch"), false);
        }
    };
    FillRele(1, QStringLiteral("Rele"));
    FillRele(2, QStringLiteral("LR2"));

    // Printing goes ahead only after every field has been written.
    PrintReport = true;
}
