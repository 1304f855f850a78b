// Form 3, the Touch Memory key card of the expansion-unit panels.
#include "configurator/cards/rceutm.h"
#include "tests/configurator/cards_fixture.h"

namespace {

// Fixture for the key card, with a fresh Lorin6-12 and KVR panel per test. Run sets the device
// before preparing the report.
class Form3Test : public CardTest {
protected:
    void SetUp() override
    {
        CardTest::SetUp();
        L612 = NewCardLorin612(U8("Склад"));
        Kvr = NewCardKVR(U8("Магазин"));
    }
    void Run(TCustomEUDevice &D)
    {
        Card.SetDevice(&D);
        Card.GetReport()->Prepare();
    }
    QString Text(const QString &N) const { return CardText(Card, N); }
    bool Checked(const QString &N) const { return CardChecked(Card, N); }
    bool Greyed(const QString &N) const { return CardGreyed(Card, N); }
    // K builds row fields such as "TMCode24". Lock(1, 6) gives "TM1Lock6", the group 6 box of key
    // 1. "TMLock<g>" without a key number is the panel-wide group lock row.
    static QString K(const char *Prefix, int Key, const char *Suffix = "")
    {
        return QString::fromLatin1(Prefix) + QString::number(Key) + QString::fromLatin1(Suffix);
    }
    static QString Lock(int Key, int Group) { return QStringLiteral("TM%1Lock%2").arg(Key).arg(Group); }

    std::unique_ptr<TLorin612Device> L612;
    std::unique_ptr<TKVRDevice> Kvr;
    TrepCEUTM Card;
};

TEUTMKey MakeKey(std::initializer_list<uint8_t> Code, bool Master, bool Read, bool Arm, bool Disarm,
                 std::initializer_list<int> Groups)
{
    // Groups are 1-based, so group 1 sets InGroup[0]. The code bytes fill Code from index 0 in the
    // given order.
    TEUTMKey K;
    int I = 0;
    for (uint8_t B : Code)
        K.Code[I++] = B;
    K.Master = Master;
    K.ReadAtPowerUp = Read;
    K.ArmRight = Arm;
    K.DisarmRight = Disarm;
    for (int G : Groups)
        K.InGroup[G - 1] = 1;
    return K;
}

} // namespace

TEST_F(Form3Test, PageOfALorin612Panel)
{
    TCustomEUTM &TM = *L612->TM();
    // The type column combines the two rights. Arm and disarm print "Вз./Сн.", arm alone prints
    // "Вз." and disarm alone prints "Сн.". Key 4 is never set and prints "(нет)".
    TM.SetTM(1, MakeKey({0x01, 0x23, 0x45, 0x67, 0x89, 0xAB}, true, false, true, true, {1, 6}));
    TM.SetTM(2, MakeKey({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, false, true, true, false, {2}));
    TM.SetTM(3, MakeKey({0, 0, 0, 0, 0, 0}, true, true, false, true, {3, 7}));
    // Panel locks 2 and 8 tick TMLock2 and TMLock8. Group 8 stays ticked although its column is
    // greyed on this six-group panel.
    TM.SetTMLock(2, true);
    TM.SetTMLock(8, true);
    Card.SetDevice(L612.get());
    const QString T = PdfText(Card, QStringLiteral("form3.pdf"));
    for (const char *S : {"Форма 3 ППК в БД__________", "Конфигурация Touch Memory", "№", "Ф.И.О. Х/О", "Код",
                          "Группа", "Мастер", "Тип", "Нет, Вз., Сн., Вз./Сн.", "Чтение", "Блокировка группы",
                          "0123456789AB", "FFFFFFFFFFFF", "Вз./Сн.", "Вз.", "Сн.", "(нет)", "24"})
        EXPECT_TRUE(T.contains(U8(S))) << S;

    EXPECT_EQ(Text("TMLabel7"), QStringLiteral("7"));
    EXPECT_EQ(Text("TMCode1"), QStringLiteral("0123456789AB"));
    EXPECT_EQ(Text("TMCode2"), QStringLiteral("FFFFFFFFFFFF"));
    EXPECT_EQ(Text("TMCode3"), QString()); // unused code; the rest as stored
    EXPECT_EQ(Text("TMType1"), U8("Вз./Сн."));
    EXPECT_EQ(Text("TMType2"), U8("Вз."));
    EXPECT_EQ(Text("TMType3"), U8("Сн."));
    EXPECT_EQ(Text("TMType4"), U8("(нет)"));
    EXPECT_TRUE(Checked("TMMaster1"));
    EXPECT_FALSE(Checked("TMMaster2"));
    EXPECT_TRUE(Checked("TMMaster3"));
    EXPECT_FALSE(Checked("TMRead1"));
    EXPECT_TRUE(Checked("TMRead2"));
    for (int G = 1; G <= 8; ++G) {
        // Each key's lock boxes follow its InGroup entries: key 1 in groups 1 and 6, key 3 in
        // groups 3 and 7.
        EXPECT_EQ(Checked(Lock(1, G)), G == 1 || G == 6) << G;
        EXPECT_EQ(Checked(Lock(3, G)), G == 3 || G == 7) << G;
        EXPECT_EQ(Checked(QStringLiteral("TMLock%1").arg(G)), G == 2 || G == 8) << G;
    }
    // Six groups: columns 7 and 8 greyed in every row and in the lock row;
    // all 24 rows active.
    for (int R = 1; R <= 24; ++R) {
        EXPECT_FALSE(Greyed(K("TMLabel", R))) << R;
        EXPECT_FALSE(Greyed(K("TMCode", R))) << R;
        EXPECT_FALSE(Greyed(K("TMRead", R))) << R;
        EXPECT_FALSE(Greyed(Lock(R, 6))) << R;
        EXPECT_TRUE(Greyed(Lock(R, 7))) << R;
        EXPECT_TRUE(Greyed(Lock(R, 8))) << R;
    }
    EXPECT_TRUE(Greyed(QStringLiteral("TMLock7")));
    EXPECT_FALSE(Greyed(QStringLiteral("TMLock6")));

    // On the page: ticked, clear and greyed boxes.
    const double Dpi = 300;
    const QImage Page = CardPage(Card, Dpi);
    const TBoxInk Ticked = BoxInk(Page, Dpi, Card, Lock(1, 1));
    const TBoxInk Clear = BoxInk(Page, Dpi, Card, Lock(1, 2));
    const TBoxInk Grey = BoxInk(Page, Dpi, Card, Lock(1, 8));
    // A ticked box has more than 20 units of ink inside. A clear box has none inside but a full
    // frame. A greyed frame has under three quarters of a clear frame's ink.
    EXPECT_GT(Ticked.Inside, 20);
    EXPECT_EQ(Clear.Inside, 0);
    EXPECT_GT(Clear.Frame, 80);
    EXPECT_LT(Grey.Frame, Clear.Frame * 3 / 4);
    // TMLock8 is greyed yet still shows its tick on the page.
    EXPECT_GT(BoxInk(Page, Dpi, Card, QStringLiteral("TMLock8")).Inside, 10);
}

TEST_F(Form3Test, KavoraRadioModeHasTwentyThreeSlots)
{
    TCustomEUTM &TM = *Kvr->TM();
    // Key 24 is fully set, but radio mode greys row 24 and blanks it. Row 23 keeps its code, boxes
    // and group 8 lock.
    TM.SetTM(24, MakeKey({1, 2, 3, 4, 5, 6}, true, true, true, true, {1, 8}));
    TM.SetTM(23, MakeKey({1, 2, 3, 4, 5, 7}, true, true, true, true, {8}));
    TM.SetTMLock(8, true);
    Kvr->SetMode(KVRRadioMode);
    Run(*Kvr);
    for (const QString &N : {K("TMLabel", 24), K("TMCode", 24), Lock(24, 1), K("TMMaster", 24), K("TMType", 24),
                             K("TMRead", 24)})
        EXPECT_TRUE(Greyed(N)) << N.toStdString();
    EXPECT_EQ(Text("TMCode24"), QString());
    EXPECT_EQ(Text("TMType24"), QString());
    EXPECT_FALSE(Checked("TMMaster24"));
    EXPECT_FALSE(Checked("TMRead24"));
    EXPECT_FALSE(Checked(Lock(24, 1)));
    EXPECT_FALSE(Checked(Lock(24, 8)));
    // Row 23 and all eight group columns stay active; the locks show.
    EXPECT_FALSE(Greyed(Lock(23, 8)));
    EXPECT_TRUE(Checked(Lock(23, 8)));
    EXPECT_EQ(Text("TMCode23"), QStringLiteral("010203040507"));
    EXPECT_FALSE(Greyed(QStringLiteral("TMLock8")));
    EXPECT_TRUE(Checked(QStringLiteral("TMLock8")));

    // Any other mode: every row and column active.
    Kvr->SetMode(0);
    Run(*Kvr);
    EXPECT_FALSE(Greyed(K("TMCode", 24)));
    EXPECT_EQ(Text("TMCode24"), QStringLiteral("010203040506"));
    EXPECT_TRUE(Checked(Lock(24, 8)));
    for (int G = 1; G <= 8; ++G)
        EXPECT_FALSE(Greyed(Lock(1, G))) << G;
}

TEST_F(Form3Test, PanelWithoutKeyTablePrintsEmptyRows)
{
    TKVRDevice Bare; // no defaults: no key table
    // The card still prints one page. Every code cell is greyed and empty, and every key and panel
    // lock box is clear.
    Run(Bare);
    ASSERT_NE(Card.GetReport()->Printout(), nullptr);
    EXPECT_EQ(Card.GetReport()->Printout()->PageCount(), 1);
    for (int R = 1; R <= 24; ++R) {
        EXPECT_TRUE(Greyed(K("TMCode", R))) << R;
        EXPECT_EQ(Text(K("TMCode", R)), QString()) << R;
        EXPECT_FALSE(Checked(Lock(R, 1))) << R;
    }
    for (int G = 1; G <= 8; ++G)
        EXPECT_FALSE(Checked(QStringLiteral("TMLock%1").arg(G))) << G;
}
