// Form 1, the card of the Lorin6 panel: the printed page of a default panel
// and the fill rules per hardware variant.
#include "common/exceptions.h"
#include "configurator/cards/rlorin6.h"
#include "tests/configurator/cards_fixture.h"
#include "tests/support/testutil.h"

namespace {

// Each test starts from a fresh Lorin6 panel with default contents and an object name, already
// bound to the form 1 card.
class Form1Test : public CardTest {
protected:
    void SetUp() override
    {
        CardTest::SetUp();
        Dev = NewCardLorin6(U8("Объект Лесная 5"));
        Card.SetDevice(Dev.get());
    }
    // The tests call Run after every change to the device, before reading any cell.
    void Run() { Card.GetReport()->Prepare(); }
    QString Text(const char *Name) const { return CardText(Card, QString::fromLatin1(Name)); }
    bool Checked(const char *Name) const { return CardChecked(Card, QString::fromLatin1(Name)); }
    bool Greyed(const char *Name) const { return CardGreyed(Card, QString::fromLatin1(Name)); }
    // The card prints the automated tactic (kind 1) for most variants, and the other tactic (kind
    // 0) for variant 0.
    TLorin6Tactic &Automated() { return *Dev->TacticByKind(1); }
    TLorin6Tactic &Other() { return *Dev->TacticByKind(0); }

    // Dev is declared before Card, so Card is destroyed first and never outlives the device it
    // points to.
    std::unique_ptr<TLorin6Device> Dev;
    TrepLorin6 Card;
};

// The cells of the radio box. Every one of them is emptied whenever the variant is not the radio
// one.
const char *const RadioCells[] = {"R_PCO", "R_PPK", "R_CHAN", "R_Rec1", "R_Trm1", "R_Rec2",
                                  "R_Trm2", "R_Rec3", "R_Trm3", "R_Rec4", "R_Trm4"};

} // namespace

TEST_F(Form1Test, DefaultPanelPrintsItsPage)
{
    const QString T = PdfText(Card, QStringLiteral("form1.pdf"));
    const char *Static[] = {
        "Форма 1 ППК в БД__________", "Карточка прибора Лорин-6", "Адрес ПЦО", "Сетевой номер ППК",
        "Номер ППК в базе данных", "Адрес установки ППК", "Номер радиостанции", "Дата ввода в эксплуатацию",
        "Место установки на объекте", "Порядковый номер ППК на объекте", "Заводской номер ППК",
        "Программная версия микросхемы УУ", "Шлейфы", "Вход", "Тип", "Принадл", "Реле", "18 кГц", "С/Р2",
        "ШЛ1", "ШЛ6", "НСД", "Круглосуточный", "Название", "Исполнение прибора", "Время реакции шлейфов",
        "Модем 18 кГц (Лорин-КМ)", "Протокол обмена", "Поддержка протокола \"Рута-Центр\"",
        "Интерфейс RS-485 (Лорин-RS4)", "Интерфейс RS-232 (Лорин-RS2)", "Сетевой адрес ПЦН",
        "Радиоканал (ORA-PM)", "Адрес ППК", "Время контроля канала", "Ретрансляция телеграммы",
        "Первая группа шлейфов", "Вторая группа шлейфов", "Тип взятия/снятия", "Задержка на вход",
        "Задержка на выход", "Настройка реле", "Реакция", "Время работы, сек.", "Следить за шл.",
        "Настройка выхода С/Р 2", "Примечания", "Ответственный инспектор",
        "Контрольная проверка шлейфов проведена", "База данных проверена", "Администратор ПЦН"};
    for (const char *S : Static)
        EXPECT_TRUE(T.contains(U8(S))) << S;
    // The values of the default panel (variant 2: the 18 kHz modem).
    const char *Values[] = {"Объект Лесная 5", "ППК Лорин6:(Модем 18 кГц)", "70 мс", "КИСЦО \"Вереск\"",
                            "Группа 1", "Set", "(нет)", "Отсутствует"};
    for (const char *S : Values)
        EXPECT_TRUE(T.contains(U8(S))) << S;
    EXPECT_FALSE(T.contains(U8("пакетный")));
    EXPECT_FALSE(T.contains(U8("Сетевой номер прибора")));
    // Every cell this count covers prints "(нет)" while the default panel has nothing in it.
    EXPECT_EQ(T.count(U8("(нет)")), 6 + 2 + 2); // zone groups, delays, relay times

    // The check boxes: the modem's is drawn solid and clear, the RS-485 ones
    // dotted; a ticked box shows its mark.
    const double Dpi = 300;
    QImage Page = CardPage(Card, Dpi);
    const TBoxInk Ruta = BoxInk(Page, Dpi, Card, QStringLiteral("M18Ruta"));
    const TBoxInk Rs = BoxInk(Page, Dpi, Card, QStringLiteral("RS4_1"));
    EXPECT_GT(Ruta.Frame, 80);
    EXPECT_EQ(Ruta.Inside, 0);
    EXPECT_GT(Rs.Frame, 10);
    EXPECT_LT(Rs.Frame, Ruta.Frame * 3 / 4);
    // Protocol 3 sets bit 1, so the "Рута-Центр" box gets its mark. Relay boxes of empty inputs
    // stay clear.
    Dev->SetProtocol(3);
    Page = CardPage(Card, Dpi);
    EXPECT_GT(BoxInk(Page, Dpi, Card, QStringLiteral("M18Ruta")).Inside, 30);
    EXPECT_EQ(BoxInk(Page, Dpi, Card, QStringLiteral("Z1Rele")).Inside, 0);
}

TEST_F(Form1Test, DeviceLinesAndModem)
{
    // The stored reaction time is a table code: 3 prints 512 ms, while the default code prints 70
    // ms.
    Dev->SetZoneReactionTime(3);
    Run();
    EXPECT_EQ(Text("DeviceName"), U8("Объект Лесная 5"));
    // The type line always ends with a space after the variant in brackets.
    EXPECT_EQ(Text("DeviceType"), U8("ППК Лорин6:(Модем 18 кГц) "));
    EXPECT_EQ(Text("ZoneTime"), U8("512 мс"));
    EXPECT_FALSE(Greyed("M18Prot"));

    // Protocol bit 0 picks the protocol, bit 1 the "Рута-Центр" support.
    struct Case {
        uint16_t Variant, Protocol;
        const char *Text;
        bool Ruta;
    } Cases[] = {{2, 0, "АИУС \"Ольха\"", false},
                 {2, 1, "КИСЦО \"Вереск\"", false},
                 {2, 2, "АИУС \"Ольха\"", true},
                 {2, 3, "КИСЦО \"Вереск\"", true},
                 {9, 1, "КИСЦО \"Вереск\" пакетный", false},
                 {9, 0, "АИУС \"Ольха\"", false}};
    for (const Case &C : Cases) {
        Dev->SetVariant(C.Variant);
        Dev->SetProtocol(C.Protocol);
        Run();
        EXPECT_EQ(Text("M18Prot"), U8(C.Text)) << C.Variant << "/" << C.Protocol;
        EXPECT_EQ(Checked("M18Ruta"), C.Ruta) << C.Variant << "/" << C.Protocol;
    }
    // Without the modem: greyed and empty.
    Dev->SetVariant(5);
    Run();
    EXPECT_TRUE(Greyed("M18Prot"));
    EXPECT_TRUE(Greyed("M18Ruta"));
    EXPECT_EQ(Text("M18Prot"), QString());
    EXPECT_FALSE(Checked("M18Ruta"));
}

TEST_F(Form1Test, VariantZeroGreysEveryModuleAndPrintsTheOtherTactic)
{
    // The two tactics' group 1 get different arm types, so the printed text shows which tactic the
    // card took.
    Other().GroupByNumber(1)->SetArmType(2);
    Automated().GroupByNumber(1)->SetArmType(1);
    // The addresses are set, yet variant 0 must leave the radio and packet cells empty.
    Dev->SetAddress1(5);
    Dev->SetAddress2(6);
    Dev->SetVariant(0);
    Run();
    for (const char *N : {"M18Prot", "M18Ruta", "RS4_Type", "RS4_1", "RS4_8", "RS232Prot", "RS232Pad", "R_PCO",
                          "R_Rec4", "R_NETAddr", "R_PPKAddr"})
        EXPECT_TRUE(Greyed(N)) << N;
    for (const char *N : RadioCells)
        EXPECT_EQ(Text(N), QString()) << N;
    EXPECT_EQ(Text("R_NETAddr"), QString());
    EXPECT_EQ(Text("R_PPKAddr"), QString());
    EXPECT_EQ(Text("G1SetType"), U8("Set и TM"));
    EXPECT_EQ(Text("DeviceType"), U8("ППК Лорин6:(Автономный) "));

    // Another variant prints the automated tactic.
    Dev->SetVariant(2);
    Run();
    EXPECT_EQ(Text("G1SetType"), U8("TM"));
    EXPECT_FALSE(Greyed("M18Prot"));
}

TEST_F(Form1Test, RadioVariantFillsTheRadioBox)
{
    // The stored check time is 3000 s. Its nearest table entry is one hour.
    Dev->SetVariant(5); // radio only
    Dev->SetAddress1(12);
    Dev->SetAddress2(300);
    Dev->SetChannelCheckTime(3000);
    // Relay pair 1 fills Rec1 and Trm1. Pair 3 has 0 as its receiver, which prints empty, and pair
    // 2 is never set, so it stays empty on both sides.
    Dev->SetRetrans(1, MakeRetransPair(5, 7));
    Dev->SetRetrans(3, MakeRetransPair(0, 9));
    Run();
    EXPECT_FALSE(Greyed("R_PCO"));
    EXPECT_EQ(Text("R_PCO"), QStringLiteral("12"));
    EXPECT_EQ(Text("R_PPK"), QStringLiteral("300"));
    EXPECT_EQ(Text("R_CHAN"), U8("1 час"));
    EXPECT_EQ(Text("R_Rec1"), QStringLiteral("5"));
    EXPECT_EQ(Text("R_Trm1"), QStringLiteral("7"));
    EXPECT_EQ(Text("R_Rec2"), QString());
    EXPECT_EQ(Text("R_Trm2"), QString());
    EXPECT_EQ(Text("R_Rec3"), QString());
    EXPECT_EQ(Text("R_Trm3"), QStringLiteral("9"));
    // The packet cells are for the packet variant only.
    EXPECT_TRUE(Greyed("R_NETAddr"));
    EXPECT_EQ(Text("R_NETAddr"), QString());
    EXPECT_EQ(Text("R_PPKAddr"), QString());

    // Check periods: the nearest entry; the earlier one on a tie.
    struct Case {
        int32_t Seconds;
        const char *Text;
    } Cases[] = {{0, "(нет)"},          {899, "(нет)"},     {900, "(нет)"},      {901, "30 минут"},
                 {2700, "30 минут"},    {2701, "1 час"},    {86400, "1 сутки"},  {1000000, "1 сутки"},
                 {-50, "(нет)"},        {64800, "12 часов"}};
    for (const Case &C : Cases) {
        Dev->SetChannelCheckTime(C.Seconds);
        Run();
        EXPECT_EQ(Text("R_CHAN"), U8(C.Text)) << C.Seconds;
    }

    // Leaving the radio variant greys and empties the box again.
    Dev->SetVariant(2);
    Run();
    EXPECT_TRUE(Greyed("R_PCO"));
    for (const char *N : RadioCells)
        EXPECT_EQ(Text(N), QString()) << N;
}

TEST_F(Form1Test, PacketVariantFillsThePacketCells)
{
    // In the packet variant, Address1 fills the network address. Address2 = 0 prints empty.
    Dev->SetVariant(9); // packet mode with the 18 kHz modem
    Dev->SetAddress1(17);
    Dev->SetAddress2(0);
    Run();
    EXPECT_FALSE(Greyed("R_NETAddr"));
    EXPECT_FALSE(Greyed("R_PPKAddr"));
    EXPECT_EQ(Text("R_NETAddr"), QStringLiteral("17"));
    EXPECT_EQ(Text("R_PPKAddr"), QString());
    EXPECT_TRUE(Greyed("R_PCO"));
    EXPECT_EQ(Text("R_PCO"), QString());
    EXPECT_FALSE(Greyed("M18Prot"));
}

TEST_F(Form1Test, NetworkInterfaces)
{
    // RS-485 master: the word is a set of connected panels.
    Dev->SetVariant(3);
    // As a master, 0x05 has bits 0 and 2 set, so boxes 1 and 3 are ticked.
    Dev->SetNetNumber(0x05);
    Run();
    EXPECT_EQ(Text("RS4_Type"), U8("Номера приписанных сетевых ППК"));
    for (int K = 1; K <= 8; ++K)
        EXPECT_EQ(CardChecked(Card, QStringLiteral("RS4_%1").arg(K)), K == 1 || K == 3) << K;
    // A network member: its own number.
    Dev->SetVariant(1);
    // As a member, the number itself picks the one box: 3 ticks box 3 only.
    Dev->SetNetNumber(3);
    Run();
    EXPECT_EQ(Text("RS4_Type"), U8("Сетевой номер прибора"));
    for (int K = 1; K <= 8; ++K)
        EXPECT_EQ(CardChecked(Card, QStringLiteral("RS4_%1").arg(K)), K == 3) << K;
    // Without RS-485: boxes clear and greyed; the type text stays.
    Dev->SetVariant(5);
    Run();
    EXPECT_TRUE(Greyed("RS4_3"));
    EXPECT_TRUE(Greyed("RS4_Type"));
    for (int K = 1; K <= 8; ++K)
        EXPECT_FALSE(CardChecked(Card, QStringLiteral("RS4_%1").arg(K))) << K;
    // The type cell keeps the text of the last run that had RS-485, even though it is greyed.
    EXPECT_EQ(Text("RS4_Type"), U8("Сетевой номер прибора"));

    // RS-232.
    Dev->SetVariant(4);
    Dev->SetProtocol(0);
    // The pad address prints only with protocol 1. With protocol 0 the cell stays empty although
    // the address is set.
    Dev->SetPadAddress(QStringLiteral("77"));
    Run();
    EXPECT_FALSE(Greyed("RS232Prot"));
    EXPECT_EQ(Text("RS232Prot"), U8("КИСЦО \"Вереск\""));
    EXPECT_EQ(Text("RS232Pad"), QString());
    Dev->SetProtocol(1);
    Run();
    EXPECT_EQ(Text("RS232Prot"), U8("СРП \"Финсигнал\""));
    EXPECT_EQ(Text("RS232Pad"), QStringLiteral("77"));
    // A variant without RS-232 empties both cells.
    Dev->SetVariant(2);
    Run();
    EXPECT_TRUE(Greyed("RS232Pad"));
    EXPECT_EQ(Text("RS232Prot"), QString());
    EXPECT_EQ(Text("RS232Pad"), QString());
}

TEST_F(Form1Test, GroupsZonesAndRelays)
{
    TLorin6Tactic &T = Automated();
    TLorin6Group &G1 = *T.GroupByNumber(1);
    // Each stored value is translated through the card's tables into text. A value with no table
    // entry prints empty, as the exit delay of 7 does below.
    G1.SetArmType(3);
    G1.SetEntryDelay(8);
    G1.SetExitDelay(92);
    Run();
    EXPECT_EQ(Text("G1SetType"), U8("Set или TM"));
    EXPECT_EQ(Text("G1DelayIn"), U8("6 сек."));
    EXPECT_EQ(Text("G1DelayOut"), U8("1.5 мин."));
    // One group: the second box greyed and empty.
    EXPECT_TRUE(Greyed("G2SetType"));
    EXPECT_EQ(Text("G2SetType"), QString());
    EXPECT_EQ(Text("G2DelayIn"), QString());

    TLorin6Group *G2 = AddLorin6Group(T, 2, 1);
    G2->SetEntryDelay(240);
    G2->SetExitDelay(7); // no table value: empty
    // The two zones land on inputs 1 and 5. Every other input prints an empty type, the group
    // "(нет)" and a clear relay box.
    AddLorin6Zone(G1, 0, 1, 7);
    AddLorin6Zone(*G2, 4, 8, 2);
    T.SetTamperOutputs(5);
    Run();
    EXPECT_FALSE(Greyed("G2SetType"));
    EXPECT_EQ(Text("G2SetType"), QStringLiteral("TM"));
    EXPECT_EQ(Text("G2DelayIn"), U8("4 мин."));
    EXPECT_EQ(Text("G2DelayOut"), QString());

    EXPECT_EQ(Text("Z1Type"), U8("Круглосуточный"));
    EXPECT_EQ(Text("Z1Group"), U8("Группа 1"));
    EXPECT_TRUE(Checked("Z1Rele"));
    EXPECT_TRUE(Checked("Z118"));
    EXPECT_TRUE(Checked("Z1LR2"));
    EXPECT_EQ(Text("Z5Type"), U8("Т. вх/п. вых"));
    EXPECT_EQ(Text("Z5Group"), U8("Группа 2"));
    EXPECT_TRUE(Checked("Z5Rele"));
    EXPECT_FALSE(Checked("Z518"));
    EXPECT_FALSE(Checked("Z5LR2"));
    for (const char *N : {"Z2", "Z3", "Z4", "Z6"}) {
        const QString P = QString::fromLatin1(N);
        EXPECT_EQ(CardText(Card, P + QStringLiteral("Type")), QString()) << N;
        EXPECT_EQ(CardText(Card, P + QStringLiteral("Group")), U8("(нет)")) << N;
        EXPECT_FALSE(CardChecked(Card, P + QStringLiteral("Rele"))) << N;
    }
    EXPECT_FALSE(Checked("TamRele"));
    EXPECT_TRUE(Checked("Tam18"));
    EXPECT_TRUE(Checked("TamLR2"));

    // Relay: the on-time and the watch only in mode 1.
    T.SetReleMode(1, 1);
    T.SetReleTime(1, 10);
    T.SetReleWatch(1, 1);
    T.SetReleMode(2, 3);
    T.SetReleTime(2, 10);
    T.SetReleWatch(2, 1);
    Run();
    EXPECT_EQ(Text("ReleType"), U8("Включение на время"));
    EXPECT_EQ(Text("ReleDelay"), QStringLiteral("10"));
    EXPECT_TRUE(Checked("ReleWatch"));
    EXPECT_EQ(Text("LR2Type"), U8("Включено во взятом сост."));
    EXPECT_EQ(Text("LR2Delay"), U8("(нет)"));
    EXPECT_FALSE(Checked("LR2Watch"));
    // 11 is not in the on-time list, so the cell falls back to "(нет)".
    T.SetReleTime(1, 11); // not in the on-time list
    Run();
    EXPECT_EQ(Text("ReleDelay"), U8("(нет)"));

    // The page shows them.
    const QString Pdf = PdfText(Card, QStringLiteral("zones.pdf"));
    for (const char *S : {"Т. вх/п. вых", "Группа 2", "Включение на время", "Включено во взятом сост.", "4 мин."})
        EXPECT_TRUE(Pdf.contains(U8(S))) << S;
}

TEST_F(Form1Test, ValuesOutsideTheTablesFailTheRun)
{
    // Each out-of-table value must make Prepare throw and leave no printout. Restoring it must
    // give back a one-page card, so every case starts from a valid panel.
    auto Expect = [this](auto Change, auto Restore) {
        Change();
        EXPECT_EQ(MessageOf([this] { Run(); }), QStringLiteral("Range check error"));
        EXPECT_EQ(Card.GetReport()->Printout(), nullptr);
        Restore();
        Run();
        ASSERT_NE(Card.GetReport()->Printout(), nullptr);
        EXPECT_EQ(Card.GetReport()->Printout()->PageCount(), 1);
    };
    Expect([&] { Dev->SetVariant(12); }, [&] { Dev->SetVariant(2); });
    Expect([&] { Dev->SetZoneReactionTime(4); }, [&] { Dev->SetZoneReactionTime(0); });
    // Zone type 8 is accepted and 9 is not. Likewise arm type 3 is in the table and 4 is not, and
    // relay mode 5 is in and 6 is not.
    TLorin6Zone *Z = AddLorin6Zone(*Automated().GroupByNumber(1), 2, 9, 0);
    Expect([&] { Z->SetType(9); }, [&] { Z->SetType(8); });
    Expect([&] { Automated().GroupByNumber(1)->SetArmType(4); }, [&] { Automated().GroupByNumber(1)->SetArmType(3); });
    Expect([&] { Automated().SetReleMode(2, 6); }, [&] { Automated().SetReleMode(2, 5); });
}

TEST_F(Form1Test, PanelWithoutTacticFailsTheRunWithAMessage)
{
    // A panel built without its defaults (as a damaged base file may give
    // it) has no tactic to print.
    TLorin6Device Bare;
    // The card accepts the bare panel; only the run fails, with a message that names the card
    // class.
    Card.SetDevice(&Bare);
    const QString M = MessageOf([this] { Run(); });
    EXPECT_TRUE(M.startsWith(QStringLiteral("TrepLorin6."))) << M.toStdString();
    EXPECT_EQ(Card.GetReport()->Printout(), nullptr);
}
