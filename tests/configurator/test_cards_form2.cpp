// Form 2, the configuration card of the expansion-unit panels: the printed
// page of both families and the fill rules.
#include "common/exceptions.h"
#include "configurator/cards/rkvrlorin6.h"
#include "tests/configurator/cards_fixture.h"
#include "tests/support/testutil.h"

namespace {

// Each test starts from fresh panels: a Lorin6-12 named "Склад" and a KVR named "Магазин". The
// card is pointed at one of them and its report is prepared before any field is read.
class Form2Test : public CardTest {
protected:
    void SetUp() override
    {
        CardTest::SetUp();
        // The names reach the DeviceName field with the family prefix, for example "ППК Лорин6-12:
        // Склад".
        L612 = NewCardLorin612(U8("Склад"));
        Kvr = NewCardKVR(U8("Магазин"));
    }
    void Run(TCustomEUDevice &D)
    {
        // SetDevice has to come before Prepare, because Prepare fills the fields from the device
        // set at that moment. Tests call Run again after every change to a panel, so the checks
        // read freshly prepared values.
        Card.SetDevice(&D);
        Card.GetReport()->Prepare();
    }
    QString Text(const QString &Name) const { return CardText(Card, Name); }
    // The char overloads take the name as Latin-1, so field names passed as plain literals must
    // stay ASCII.
    QString Text(const char *Name) const { return CardText(Card, QString::fromLatin1(Name)); }
    bool Checked(const QString &Name) const { return CardChecked(Card, Name); }
    bool Checked(const char *Name) const { return CardChecked(Card, QString::fromLatin1(Name)); }
    bool Greyed(const char *Name) const { return CardGreyed(Card, QString::fromLatin1(Name)); }
    // The six cells of a grid row ("11".."84", or "S1"/"S2").
    QStringList Row(const QString &R) const
    {
        // Rows whose name starts with S are the panel's own inputs, and their field names lead
        // with the row name ("S1Group", "R1S1"). Grid rows put the row name last. For example,
        // "32" reads ZGroup32, ZPresent32, ZType32, ZAttr32, R1Z32 and R2Z32.
        const bool Set = R.startsWith(QLatin1Char('S'));
        const QString G = Set ? R + QStringLiteral("Group") : QStringLiteral("ZGroup") + R;
        const QString P = Set ? R + QStringLiteral("Present") : QStringLiteral("ZPresent") + R;
        const QString T = Set ? R + QStringLiteral("Type") : QStringLiteral("ZType") + R;
        const QString A = Set ? R + QStringLiteral("Attr") : QStringLiteral("ZAttr") + R;
        const QString R1 = Set ? QStringLiteral("R1") + R : QStringLiteral("R1Z") + R;
        const QString R2 = Set ? QStringLiteral("R2") + R : QStringLiteral("R2Z") + R;
        // Boxes become "x" or "-", so a whole row compares as one list in this order: group,
        // present, type, attribute, relay 1, relay 2.
        return {Text(G), Checked(P) ? QStringLiteral("x") : QStringLiteral("-"), Text(T), Text(A),
                Checked(R1) ? QStringLiteral("x") : QStringLiteral("-"),
                Checked(R2) ? QStringLiteral("x") : QStringLiteral("-")};
    }
    static QStringList EmptyRow()
    {
        // This is the expected row for a slot with no zone: empty texts and every box clear.
        return {QString(), QStringLiteral("-"), QString(), QString(), QStringLiteral("-"), QStringLiteral("-")};
    }

    std::unique_ptr<TLorin612Device> L612;
    std::unique_ptr<TKVRDevice> Kvr;
    // Card is declared after the panels, so it is destroyed before the devices it was pointed at.
    TrepKVR_Lorin612 Card;
};

void SetKvrMode(TKVRDevice &D, uint16_t Mode) { D.SetMode(Mode); }

} // namespace

TEST_F(Form2Test, PagesOfBothFamilies)
{
    // These labels are printed the same on both families' pages, and each family's PDF text is
    // checked against the whole list.
    const char *Static[] = {
        "Форма 2 ППК в БД__________", "ППК______________зав. Номер __________; плата №__________.",
        "Дата программирования _______________________, подпись _______________", "Конфигурация прибора",
        "Название прибора", "Устройства расширения подключены ко входам", "Информативность шлейфа",
        "КЗ, Норма, Обрыв", "КЗ, Норма, Обрыв, Тревога", "КЗ, Норма, Неисправность, Обрыв, Тревога", "Режим работы",
        "Централизованная охрана", "Автономная охрана", "Тип прибора", "\"Вереск\"", "\"Ольха\" (2 рубежа)",
        "Количество приписанных групп:", "Тип взятия/", "снятия (Set,", "(LED ППК,", "УР1,...УР8)",
        "Программируемая реакция выходов:", "Включена:", "Задержка включения, с **", "Нет, 6, 10,..118",
        "Следить за восст. шлейфа", "Да, Нет", "Переключение", "0.5с,1с,2с,4с,нет", "При тревоге включать",
        "до снятия с охраны", "Индикация задержек на вх-вых", "и блокировок взятия",
        "* - 6 сек, 10 сек, 14 сек", "** - нет, 6, 10, 14", "Конфигурация шлейфа", "Используемый", "вход ППК",
        "Наличие под-", "ключенного УР", "(1..8)", "Приписка", "шлейфа к ППК", "Назв. шл.", "в УР (ППК)",
        "Нормальный, Set", "Обрыв-Норма", "Атрибуты шлейфа", "24 часа, П вх/вых", "Т. вх/ П.вых", "Реакция выходов",
        "Zone 1 (1)", "Zone 1 (8)", "Zone 4", "SET ППК", "Z1", "Z8"};
    Card.SetDevice(L612.get());
    const QString T = PdfText(Card, QStringLiteral("l612.pdf"));
    for (const char *S : Static)
        EXPECT_TRUE(T.contains(U8(S))) << S;
    // These strings are specific to the Lorin6-12. They are the S1/S2 own-input rows and the "С/Р
    // 2" second relay. " 0 " is the padded group count of a panel without groups.
    for (const char *S : {"ППК Лорин6-12: Склад", "S1 ППК", "S2 ППК", "С/Р 2", " 0 ", "0.5 c", "Нет"})
        EXPECT_TRUE(T.contains(U8(S))) << S;

    Card.SetDevice(Kvr.get());
    const QString K = PdfText(Card, QStringLiteral("kvr.pdf"));
    for (const char *S : Static)
        EXPECT_TRUE(K.contains(U8(S))) << S;
    // The Kavora page numbers its relays and has no "S1 ППК" row label.
    for (const char *S : {"ППК Kavora: Магазин", "Реле 1", "Реле 2", "Р1", "Р2"})
        EXPECT_TRUE(K.contains(U8(S))) << S;
    EXPECT_FALSE(K.contains(U8("S1 ППК")));
}

TEST_F(Form2Test, Lorin612LeavesOutWhatThePanelLacks)
{
    // The trailing arguments are type index, attribute index and relay mask. Here (1, 1, 1) yields
    // "Обрыв-Норма", "24 ч." and only relay 1 ticked. (2, 3, 2) yields "Set", "П. вх./вых." and
    // only relay 2.
    AddCardEUZone(*AddCardEUGroup(*L612, 1), Lorin612S1Connection, 1, 1, 1);
    AddCardEUZone(*AddCardEUGroup(*L612, 2), Lorin612S2Connection, 2, 3, 2);
    // The mask has the low six bits set, and the checks below expect units 1 to 6 ticked in both
    // the EU and ZEU columns.
    L612->SetEUPresentMask(0x3F);
    Run(*L612);
    EXPECT_EQ(Text("DeviceName"), U8("ППК Лорин6-12: Склад"));
    for (int I = 1; I <= 6; ++I) {
        EXPECT_TRUE(Checked(QStringLiteral("EU%1").arg(I))) << I;
        EXPECT_TRUE(Checked(QStringLiteral("ZEU%1").arg(I))) << I;
    }
    // Rows and boxes for units 7 and 8 are greyed and left clear on this panel, while row 61 stays
    // active.
    for (const char *N : {"EU7", "EU8", "EU7Label", "EU8Label", "ZEU7", "ZEU8", "ZEU7Label", "ZGroup71", "ZType84",
                          "R2Z84", "ZPresent73"})
        EXPECT_TRUE(Greyed(N)) << N;
    for (const char *N : {"EU7", "EU8", "ZEU7", "ZEU8"})
        EXPECT_FALSE(Checked(N)) << N;
    EXPECT_FALSE(Greyed("ZGroup61"));
    // Informativity: the first option; mode: greyed and clear.
    EXPECT_TRUE(Checked("ZInf1"));
    EXPECT_FALSE(Checked("ZInf2"));
    EXPECT_FALSE(Checked("ZInf3"));
    // Both mode boxes and their labels are greyed, and neither mode is ticked.
    for (const char *N : {"DevAut", "DevCentr", "DevAutLabel", "DevCentrLabel"})
        EXPECT_TRUE(Greyed(N)) << N;
    EXPECT_FALSE(Checked("DevAut"));
    EXPECT_FALSE(Checked("DevCentr"));
    // On this panel the relay labels read "Реле" and "С/Р 2". The Kavora test expects numbered
    // labels instead.
    EXPECT_EQ(Text("EnRele1Label"), U8("Реле"));
    EXPECT_EQ(Text("EnRele2Label"), U8("С/Р 2"));
    EXPECT_EQ(Text("R1Label"), U8("Р"));
    EXPECT_EQ(Text("R2Label"), U8("С/Р 2"));
    // S1 and S2: the zones on the panel's own inputs 6 and 7; the grid's
    // input 7 rows stay empty although a zone sits at 0600h.
    EXPECT_EQ(Text("S1Label"), U8("S1 ППК"));
    EXPECT_EQ(Text("S2Label"), U8("S2 ППК"));
    EXPECT_FALSE(Greyed("S2Label"));
    EXPECT_FALSE(Greyed("S2Type"));
    EXPECT_EQ(Row(QStringLiteral("S1")), (QStringList{"1", "x", U8("Обрыв-Норма"), U8("24 ч."), "x", "-"}));
    EXPECT_EQ(Row(QStringLiteral("S2")), (QStringList{"2", "x", "Set", U8("П. вх./вых."), "-", "x"}));
    EXPECT_EQ(Row(QStringLiteral("71")), EmptyRow());
    // The group count is printed with a space on each side; two groups were added.
    EXPECT_EQ(Text("GroupCount"), QStringLiteral(" 2 "));
    EXPECT_TRUE(Checked("DevVeresk"));
    EXPECT_FALSE(Checked("DevOlkha"));
    // Protocol 1 moves the family tick from DevVeresk to DevOlkha. Run must be called again before
    // the fields show it.
    L612->SetProtocol(1);
    Run(*L612);
    EXPECT_FALSE(Checked("DevVeresk"));
    EXPECT_TRUE(Checked("DevOlkha"));
}

TEST_F(Form2Test, KavoraModesInputsAndSetRow)
{
    // The unit index is zero-based: index 6 ticks EU7, as checked below.
    Kvr->SetEUPresent(6, true);
    TCustomEUGroup *G = AddCardEUGroup(*Kvr, 3);
    // The three zones go to the panel's Set input, to unit 7 input 1 (row 71) and to unit 8 input
    // 4 (row 84). All three are in group 3.
    AddCardEUZone(*G, EUSetInputConnection, 0, 2, 3);
    AddCardEUZone(*G, MakeZoneConnection(6, 0, false), 1, 0, 0);
    AddCardEUZone(*G, MakeZoneConnection(7, 3, false), 0, 0, 1);
    // Mode 1 ticks DevAut. The loop further down shows that modes 0, 2 and 3 tick DevCentr.
    SetKvrMode(*Kvr, 1);
    Run(*Kvr);
    EXPECT_TRUE(Checked("DevAut"));
    EXPECT_FALSE(Checked("DevCentr"));
    for (const char *N : {"DevAut", "DevCentr", "DevAutLabel", "DevCentrLabel", "EU7", "EU8Label", "ZEU7", "ZGroup84"})
        EXPECT_FALSE(Greyed(N)) << N;
    EXPECT_TRUE(Checked("EU7"));
    EXPECT_TRUE(Checked("ZEU7"));
    EXPECT_FALSE(Checked("EU8"));
    EXPECT_EQ(Text("EnRele1Label"), U8("Реле 1"));
    EXPECT_EQ(Text("EnRele2Label"), U8("Реле 2"));
    EXPECT_EQ(Text("R1Label"), U8("Р1"));
    EXPECT_EQ(Text("R2Label"), U8("Р2"));
    EXPECT_EQ(Row(QStringLiteral("71")), (QStringList{"3", "x", U8("Обрыв-Норма"), U8("Нет"), "-", "-"}));
    // Row 84 comes from relay mask 1, so only R1 is ticked. Row 71 has mask 0.
    EXPECT_EQ(Row(QStringLiteral("84")), (QStringList{"3", "x", U8("Нормальный"), U8("Нет"), "x", "-"}));
    // The Set row shows the panel's Set input; the S2 row is greyed and empty.
    EXPECT_EQ(Text("S1Label"), U8("SET ППК"));
    EXPECT_EQ(Row(QStringLiteral("S1")), (QStringList{"3", "x", U8("Нормальный"), U8("Т. вх./П. вых."), "x", "x"}));
    EXPECT_EQ(Text("S2Label"), QString());
    EXPECT_EQ(Row(QStringLiteral("S2")), EmptyRow());
    for (const char *N : {"S2Label", "S2Group", "S2Present", "S2Type", "R1S2"})
        EXPECT_TRUE(Greyed(N)) << N;

    for (uint16_t Mode : {0, 2, 3}) {
        SetKvrMode(*Kvr, Mode);
        Run(*Kvr);
        EXPECT_FALSE(Checked("DevAut")) << Mode;
        EXPECT_TRUE(Checked("DevCentr")) << Mode;
    }
    // Value v ticks ZInf(v+1) alone. So 0 ticks ZInf1, and 3 ticks none of the three boxes.
    for (uint16_t Inf : {0, 1, 2, 3}) {
        SetKVRInformativity(*Kvr, Inf);
        Run(*Kvr);
        for (int I = 1; I <= 3; ++I)
            EXPECT_EQ(Checked(QStringLiteral("ZInf%1").arg(I)), Inf == I - 1) << Inf << "/" << I;
    }
}

TEST_F(Form2Test, GroupRowsInChildOrder)
{
    Run(*Kvr);
    // With no groups, the count reads " 0 " and all eight group rows stay blank.
    EXPECT_EQ(Text("GroupCount"), QStringLiteral(" 0 "));
    for (int R = 1; R <= 8; ++R)
        for (const char *C : {"GNum", "GSet", "GDelayIn", "GDelayOut", "GLed"})
            EXPECT_EQ(Text(QString::fromLatin1(C) + QString::number(R)), QString()) << C << R;

    // Rows follow the order the groups were added, not their numbers. Group 5 lands in row 1 and
    // group 2 in row 2.
    AddCardEUGroup(*Kvr, 5, 2, 8, 12, 240);
    AddCardEUGroup(*Kvr, 2, 1, 0, 0, 5);
    Run(*Kvr);
    EXPECT_EQ(Text("GroupCount"), QStringLiteral(" 2 "));
    EXPECT_EQ(Text("GNum1"), QStringLiteral("5"));
    // Arm type 2 prints "Set и TM" and 1 prints "TM". A value of 4 fails the run, as shown in
    // ValuesOutsideTheTablesFailTheRun.
    EXPECT_EQ(Text("GSet1"), U8("Set и TM"));
    EXPECT_EQ(Text("GDelayIn1"), U8("10 сек."));
    EXPECT_EQ(Text("GDelayOut1"), U8("4 мин."));
    EXPECT_EQ(Text("GLed1"), U8("LED ППК"));
    EXPECT_EQ(Text("GNum2"), QStringLiteral("2"));
    EXPECT_EQ(Text("GSet2"), QStringLiteral("TM"));
    EXPECT_EQ(Text("GDelayIn2"), U8("(нет)"));
    EXPECT_EQ(Text("GDelayOut2"), QString()); // 5 is no table value
    EXPECT_EQ(Text("GLed2"), U8("УР 1"));
    for (int R = 3; R <= 8; ++R)
        EXPECT_EQ(Text(QStringLiteral("GNum%1").arg(R)), QString()) << R;

    const QString Pdf = PdfText(Card, QStringLiteral("groups.pdf"));
    for (const char *S : {"LED ППК", "УР 1", "Set и TM", "10 сек.", "4 мин."})
        EXPECT_TRUE(Pdf.contains(U8(S))) << S;
}

TEST_F(Form2Test, Relays)
{
    // Relay 1 is enabled and not special. On-delay 10 prints "10", and the work time 118 shows in
    // the RDelayOff column. Watch 1 prints "Да" and switching 2 prints "2 c".
    TEURele R1;
    R1.Enabled = 1;
    R1.OnDelay = 10;
    R1.WorkTime = 118;
    R1.Watch = 1;
    R1.Switching = 2;
    // R2 starts as a copy, so it stays enabled. Its on-delay 0 and switching 4 print "(нет)". The
    // unlisted work time 7 also prints "(нет)" instead of failing the run.
    TEURele R2 = R1;
    R2.OnDelay = 0;
    R2.WorkTime = 7; // not in the list
    R2.Watch = 0;
    R2.Switching = 4;
    L612->SetRele(0, R1);
    L612->SetRele(1, R2);
    Run(*L612);
    EXPECT_TRUE(Checked("EnRele1"));
    EXPECT_EQ(Text("RDelayOn1"), QStringLiteral("10"));
    EXPECT_EQ(Text("RDelayOff1"), QStringLiteral("118"));
    EXPECT_EQ(Text("RWatch1"), U8("Да"));
    EXPECT_EQ(Text("RChange1"), QStringLiteral("2 c"));
    EXPECT_FALSE(Checked("RSpec1"));
    EXPECT_EQ(Text("RDelayOn2"), U8("(нет)"));
    EXPECT_EQ(Text("RDelayOff2"), U8("(нет)"));
    EXPECT_EQ(Text("RWatch2"), U8("Нет"));
    EXPECT_EQ(Text("RChange2"), U8("(нет)"));

    // Special: relay 1 keeps its on-delay, relay 2 keeps only the switching.
    R1.Special = 1;
    R2.Special = 1;
    // The on-delay gets a listed value here, showing that relay 2 drops it under Special anyway.
    R2.OnDelay = 6;
    L612->SetRele(0, R1);
    L612->SetRele(1, R2);
    Run(*L612);
    EXPECT_TRUE(Checked("RSpec1"));
    EXPECT_TRUE(Checked("RSpec2"));
    EXPECT_EQ(Text("RDelayOn1"), QStringLiteral("10"));
    EXPECT_EQ(Text("RDelayOff1"), QString());
    EXPECT_EQ(Text("RWatch1"), QString());
    EXPECT_EQ(Text("RChange1"), QStringLiteral("2 c"));
    EXPECT_EQ(Text("RDelayOn2"), QString());
    EXPECT_EQ(Text("RDelayOff2"), QString());
    EXPECT_EQ(Text("RWatch2"), QString());
    EXPECT_EQ(Text("RChange2"), U8("(нет)"));

    // Not enabled: clear box and empty cells.
    R1.Enabled = 0;
    L612->SetRele(0, R1);
    Run(*L612);
    EXPECT_FALSE(Checked("EnRele1"));
    EXPECT_FALSE(Checked("RSpec1"));
    for (const char *N : {"RDelayOn1", "RDelayOff1", "RWatch1", "RChange1"})
        EXPECT_EQ(Text(N), QString()) << N;
}

TEST_F(Form2Test, ExpansionUnitAndZoneGrid)
{
    // The zero-based index 2 marks unit 3, so EU3 is ticked and EU2 stays clear.
    Kvr->SetEUPresent(2, true);
    TCustomEUGroup *G = AddCardEUGroup(*Kvr, 4);
    AddCardEUZone(*G, MakeZoneConnection(2, 1, false), 2, 1, 2);
    AddCardEUZone(*G, MakeZoneConnection(2, 2, false), 1, 2, 0);
    AddCardEUZone(*G, MakeZoneConnection(2, 3, false), 0, 3, 1);
    // This zone sits at unit 1 input 1 and still fills row 11, although only unit 3 is marked
    // present. Type 0 and attribute 0 print "Нормальный" and "Нет", and mask 3 ticks both relays.
    AddCardEUZone(*G, MakeZoneConnection(0, 0, false), 0, 0, 3);
    Run(*Kvr);
    EXPECT_TRUE(Checked("EU3"));
    EXPECT_TRUE(Checked("ZEU3"));
    EXPECT_FALSE(Checked("EU2"));
    EXPECT_EQ(Row(QStringLiteral("11")), (QStringList{"4", "x", U8("Нормальный"), U8("Нет"), "x", "x"}));
    // Row 31 is unit 3 input 1, which has no zone, so it stays empty even though its neighbours 32
    // to 34 are filled.
    EXPECT_EQ(Row(QStringLiteral("31")), EmptyRow());
    EXPECT_EQ(Row(QStringLiteral("32")), (QStringList{"4", "x", "Set", U8("24 ч."), "-", "x"}));
    EXPECT_EQ(Row(QStringLiteral("33")), (QStringList{"4", "x", U8("Обрыв-Норма"), U8("Т. вх./П. вых."), "-", "-"}));
    EXPECT_EQ(Row(QStringLiteral("34")), (QStringList{"4", "x", U8("Нормальный"), U8("П. вх./вых."), "x", "-"}));
    EXPECT_EQ(Row(QStringLiteral("12")), EmptyRow());

    // The ticks reach the page.
    const double Dpi = 300;
    // The page is rendered at 300 dpi. A ticked box must have ink inside it and a clear one none,
    // which shows the field state is drawn and not only stored.
    const QImage Page = CardPage(Card, Dpi);
    EXPECT_GT(BoxInk(Page, Dpi, Card, QStringLiteral("ZEU3")).Inside, 20);
    EXPECT_EQ(BoxInk(Page, Dpi, Card, QStringLiteral("ZEU2")).Inside, 0);
    EXPECT_GT(BoxInk(Page, Dpi, Card, QStringLiteral("ZPresent32")).Inside, 10);
    EXPECT_EQ(BoxInk(Page, Dpi, Card, QStringLiteral("ZPresent31")).Inside, 0);
    const QString Pdf = PdfText(Card, QStringLiteral("grid.pdf"));
    for (const char *S : {"Т. вх./П. вых.", "П. вх./вых.", "24 ч."})
        EXPECT_TRUE(Pdf.contains(U8(S))) << S;
}

TEST_F(Form2Test, ValuesOutsideTheTablesFailTheRun)
{
    // The zone is added with no type, attribute or relay arguments, so each change below starts
    // from its defaults.
    TCustomEUGroup *G = AddCardEUGroup(*L612, 1);
    TCustomEUZone *Z = AddCardEUZone(*G, MakeZoneConnection(0, 0, false));
    // Expect applies an out-of-table value and requires Run to fail with "Range check error". It
    // then restores a listed value and requires a normal one-page printout, so the card recovers
    // on the next run.
    auto Expect = [this](auto Change, auto Restore) {
        Change();
        EXPECT_EQ(MessageOf([this] { Run(*L612); }), QStringLiteral("Range check error"));
        Restore();
        Run(*L612);
        ASSERT_NE(Card.GetReport()->Printout(), nullptr);
        EXPECT_EQ(Card.GetReport()->Printout()->PageCount(), 1);
    };
    // The last listed value for each setting passes and the next one fails: type 2/3, attribute
    // 3/4, arm type 3/4 and switching 4/5.
    Expect([&] { Z->SetType(3); }, [&] { Z->SetType(2); });
    Expect([&] { Z->SetAttribute(4); }, [&] { Z->SetAttribute(3); });
    Expect([&] { G->SetArmType(4); }, [&] { G->SetArmType(3); });
    TEURele R;
    R.Enabled = 1;
    R.Switching = 5;
    Expect([&] { L612->SetRele(1, R); }, [&] {
        R.Switching = 4;
        L612->SetRele(1, R);
    });
}
