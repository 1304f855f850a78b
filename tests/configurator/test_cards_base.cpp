// The card base: registration of the card classes, component lookup,
// greying by section, and the printable check box.
#include "common/exceptions.h"
#include "configurator/cards/rceutm.h"
#include "configurator/cards/repreg.h"
#include "configurator/cards/rkvrlorin6.h"
#include "configurator/cards/rlorin6.h"
#include "tests/configurator/cards_fixture.h"
#include "tests/support/testutil.h"
#include <QFile>

namespace {

// A card of the tests: a few components with tags, on the report page.
class TTestCard : public TreportBase {
public:
    // Each Add* call below is preceded by the BuildTag its component should carry, and the greying
    // test relies on the result: the label has tag 1, the shape tag 2, the box tag 3 (both bits),
    // and Plain tag 0.
    TTestCard()
    {
        // The report is made with the card as its parent, and band and memo with the report as
        // theirs. The card has no device of its own until SetDevice is called.
        FReport = new TQuickRep(this);
        FReport->setObjectName(QStringLiteral("FReport"));
        FReport->SetPage(QPageSize::A4, QPageLayout::Portrait, QMarginsF(10, 10, 10, 10));
        Band = new TQRBand(FReport, TQRBandType::rbDetail, 0);
        Band->setObjectName(QStringLiteral("Band"));
        // The page is the report itself. It is assigned before any component is added.
        FPage = FReport;
        BuildTag = 1;
        L1 = AddCell(0, 0, 40, 6, "ZGroup11");
        BuildTag = 2;
        Shape = AddRect(0, 10, 40, 10);
        Shape->setObjectName(QStringLiteral("Shape2"));
        BuildTag = 3;
        Box = AddBox(50, 0, "Box3");
        // With tag 0, Plain matches no mask, so SetActiveByTag never greys it; the greying test
        // expects it to stay black after mask 1.
        BuildTag = 0;
        Plain = AddLabel(0, 30, 40, 6, QStringLiteral("plain"), "Plain");
        // The memo, the band and the report all get tag 1 directly. The greying test shows that
        // mask 1 still leaves the memo's colour alone, so tag 1 alone does not make these kinds
        // grey.
        Memo = new TQRMemo(FReport);
        Memo->setObjectName(QStringLiteral("Memo"));
        Memo->SetTag(1);
        Memo->FontColor = Qt::blue;
        Band->SetTag(1);
        FReport->SetTag(1);
        // Runs counts how often the report is about to print. P is set true only while a device is
        // attached.
        FReport->BeforePrint = [this](TQuickRep &, bool &P) {
            ++Runs;
            P = Dev != nullptr;
        };
    }
    TQuickRep *GetReport() override { return FReport; }
    TDevice *GetDevice() override { return Dev; }
    void SetDevice(TDevice *D) override { Dev = D; }

    TQuickRep *FReport;
    TQRBand *Band;
    TQRLabel *L1, *Plain;
    TQRShape *Shape;
    TQRCheckBox *Box;
    TQRMemo *Memo;
    // Unlike the real cards, this SetDevice stores any pointer without a check, including null.
    // The card does not own the device.
    TDevice *Dev = nullptr;
    int Runs = 0;
};

// The colour a greyed label takes for both its font and its frame.
const QColor Grey(0x80, 0x80, 0x80);

} // namespace

TEST_F(CardTest, RegistryHoldsTheCardsInTheirOrder)
{
    // The registry must still hold four classes after this second registration.
    RegisterCards(); // a second time changes nothing
    const auto &Reports = ClassRegistry().ReportClasses();
    ASSERT_EQ(Reports.size(), 4u);
    EXPECT_STREQ(Reports[0]->Name, "TrepKVR_Lorin612");
    EXPECT_STREQ(Reports[1]->Name, "TreportBase");
    EXPECT_STREQ(Reports[2]->Name, "TrepLorin6");
    EXPECT_STREQ(Reports[3]->Name, "TrepCEUTM");
    EXPECT_EQ(Reports[0]->Caption, U8("Форма 2 ППК в БД"));
    EXPECT_EQ(Reports[2]->Caption, U8("Форма 1 ППК в БД"));
    EXPECT_EQ(Reports[3]->Caption, U8("Форма 3 ППК в БД"));
    // The base class is listed, but it has no factory, so the program cannot make a card of it.
    EXPECT_FALSE(Reports[1]->Factory);

    auto L6 = NewCardLorin6();
    auto L612 = NewCardLorin612();
    auto Kvr = NewCardKVR();
    // The list is seeded with an entry so the test can show that GetReportsFor replaces the
    // contents rather than appending: one entry is left for Lorin6, not two.
    std::vector<const TReportClass *> List{&TreportBase::StaticClass()};
    GetReportsFor(L6.get(), List);
    ASSERT_EQ(List.size(), 1u);
    EXPECT_EQ(List[0], &TrepLorin6::StaticClass());
    // A Lorin6-12 and a KVR device both get forms 2 and 3, in registry order.
    for (TDevice *D : {static_cast<TDevice *>(L612.get()), static_cast<TDevice *>(Kvr.get())}) {
        GetReportsFor(D, List);
        ASSERT_EQ(List.size(), 2u);
        EXPECT_EQ(List[0], &TrepKVR_Lorin612::StaticClass());
        EXPECT_EQ(List[1], &TrepCEUTM::StaticClass());
    }
    // A null device leaves the list empty.
    GetReportsFor(nullptr, List);
    EXPECT_TRUE(List.empty());

    // The factory makes a card of its class.
    for (const TReportClass *C : {&TrepKVR_Lorin612::StaticClass(), &TrepLorin6::StaticClass(),
                                  &TrepCEUTM::StaticClass()}) {
        // Each card the factory makes starts with its own report and no device.
        std::unique_ptr<TreportBase> Card(C->Factory());
        ASSERT_NE(Card, nullptr);
        EXPECT_EQ(&Card->ReportClass(), C);
        EXPECT_EQ(Card->GetDevice(), nullptr);
        ASSERT_NE(Card->GetReport(), nullptr);
    }
    // The base class accepts no device, both when called directly and through its registry entry.
    EXPECT_FALSE(TreportBase::CanAccept(L6.get()));
    EXPECT_FALSE(Reports[1]->CanAccept(L6.get()));
}

TEST_F(CardTest, SetDeviceRefusesForeignDevices)
{
    auto L6 = NewCardLorin6();
    auto L612 = NewCardLorin612();
    auto Kvr = NewCardKVR();
    TrepLorin6 F1;
    TrepKVR_Lorin612 F2;
    TrepCEUTM F3;
    // The Lorin6 card gives the same refusal for a foreign device and for a null one.
    EXPECT_EQ(MessageOf([&] { F1.SetDevice(L612.get()); }), U8("TrepLorin6.SetDevice: Can not accept this device"));
    EXPECT_EQ(MessageOf([&] { F1.SetDevice(nullptr); }), U8("TrepLorin6.SetDevice: Can not accept this device"));
    EXPECT_EQ(F1.GetDevice(), nullptr);
    // The CEUTM card's message ends after the colon with nothing more.
    EXPECT_EQ(MessageOf([&] { F3.SetDevice(L6.get()); }), U8("TrepCEUTM.SetDevice: "));
    EXPECT_FALSE(MessageOf([&] { F2.SetDevice(L6.get()); }).isEmpty());
    EXPECT_EQ(F2.GetDevice(), nullptr);

    // Each card accepts its own family: Lorin6 for form 1, KVR for form 2, Lorin6-12 for form 3.
    F1.SetDevice(L6.get());
    EXPECT_EQ(F1.GetDevice(), L6.get());
    F2.SetDevice(Kvr.get());
    EXPECT_EQ(F2.GetDevice(), Kvr.get());
    F3.SetDevice(L612.get());
    EXPECT_EQ(F3.GetDevice(), L612.get());
    // A refused device leaves the kept one.
    EXPECT_THROW(F3.SetDevice(L6.get()), Exception);
    EXPECT_EQ(F3.GetDevice(), L612.get());
}

TEST_F(CardTest, CardsWithoutDevicePrintNothing)
{
    TrepLorin6 F1;
    TrepKVR_Lorin612 F2;
    TrepCEUTM F3;
    for (TreportBase *C : {static_cast<TreportBase *>(&F1), static_cast<TreportBase *>(&F2),
                           static_cast<TreportBase *>(&F3)}) {
        // Without a device, Prepare still makes a printout, but it has zero pages.
        C->GetReport()->Prepare();
        ASSERT_NE(C->GetReport()->Printout(), nullptr);
        EXPECT_EQ(C->GetReport()->Printout()->PageCount(), 0);
        const QString F = Dir.filePath(QStringLiteral("none.pdf"));
        // The export reports success yet writes no file. So reusing the same name in each pass
        // needs no cleanup.
        EXPECT_TRUE(C->GetReport()->ExportToPdf(F));
        EXPECT_FALSE(QFile::exists(F));
    }
}

TEST_F(CardTest, CtrlByNameIgnoresLetterCase)
{
    TTestCard C;
    EXPECT_EQ(C.CtrlByName(QStringLiteral("zgroup11")), C.L1);
    EXPECT_EQ(C.CtrlByName(QStringLiteral("ZGROUP11")), C.L1);
    // The report object is also found by its name.
    EXPECT_EQ(C.CtrlByName(QStringLiteral("freport")), C.FReport);
    EXPECT_EQ(MessageOf([&] { C.CtrlByName(QStringLiteral("ZGroup12")); }),
              U8("TreportBase.CtrlByName: Control not found: ZGroup12"));
    // The first in component order wins.
    auto *Twin = new TQRLabel(C.FReport);
    Twin->setObjectName(QStringLiteral("Plain"));
    // Twin is created after Plain, so Plain comes first in component order and is the one
    // returned.
    EXPECT_EQ(C.CtrlByName(QStringLiteral("plain")), C.Plain);
}

TEST_F(CardTest, GreyingBySectionAndByKind)
{
    TTestCard C;
    // The memo was set to blue. The colour is kept so the test can show that no later mask changes
    // it.
    const QColor MemoColour = C.Memo->FontColor;
    // Mask 0 changes nothing.
    C.SetActiveByTag(0, false);
    EXPECT_EQ(C.L1->FontColor, QColor(Qt::black));
    EXPECT_EQ(C.Shape->Pen.Style, Qt::SolidLine);
    EXPECT_EQ(C.Box->Frame.Style, Qt::SolidLine);

    // Mask 1: the label and the box (tag 3); the memo, band and report are
    // no kinds that grey.
    C.SetActiveByTag(1, false);
    // A greyed label turns its font and frame Grey, while a greyed box switches its frame to a
    // dotted line.
    EXPECT_EQ(C.L1->FontColor, Grey);
    EXPECT_EQ(C.L1->Frame.Color, Grey);
    EXPECT_EQ(C.Box->Frame.Style, Qt::DotLine);
    EXPECT_EQ(C.Shape->Pen.Style, Qt::SolidLine);
    EXPECT_EQ(C.Memo->FontColor, MemoColour);
    EXPECT_EQ(C.Plain->FontColor, QColor(Qt::black));

    // Mask 2 activates the shape and the box again (tag 3 follows both).
    C.SetActiveByTag(2, true);
    // The last call wins for a tag both masks cover: mask 2 reactivates box 3 although mask 1
    // greyed it. L1's tag 1 does not meet mask 2, so it stays grey.
    EXPECT_EQ(C.Box->Frame.Style, Qt::SolidLine);
    EXPECT_EQ(C.L1->FontColor, Grey);
    C.SetActiveByTag(2, false);
    EXPECT_EQ(C.Shape->Pen.Style, Qt::DotLine);
    EXPECT_EQ(C.Box->Frame.Style, Qt::DotLine);
    // Mask 3 covers bits 1 and 2, so it restores all three tagged components.
    C.SetActiveByTag(3, true);
    EXPECT_EQ(C.L1->FontColor, QColor(Qt::black));
    EXPECT_EQ(C.L1->Frame.Color, QColor(Qt::black));
    EXPECT_EQ(C.Shape->Pen.Style, Qt::SolidLine);
    EXPECT_EQ(C.Box->Frame.Style, Qt::SolidLine);

    // Texts, marks and colours of shapes and boxes stay.
    C.L1->SetCaption(QStringLiteral("x"));
    C.Box->SetChecked(true);
    C.Box->Frame.Color = Qt::red;
    C.SetPrintActive(C.L1, false);
    C.SetPrintActive(C.Box, false);
    // The band, the report and a null pointer are passed as well. The test only needs these calls
    // to return and leave every text, mark and colour as it was.
    C.SetPrintActive(C.Band, false);
    C.SetPrintActive(C.FReport, false);
    C.SetPrintActive(nullptr, false);
    EXPECT_EQ(C.L1->Caption(), QStringLiteral("x"));
    EXPECT_TRUE(C.Box->Checked());
    EXPECT_EQ(C.Box->Frame.Color, QColor(Qt::red));
}

TEST_F(CardTest, CheckBoxProperties)
{
    TQRCheckBox B;
    EXPECT_TRUE(B.Frame.DrawTop && B.Frame.DrawBottom && B.Frame.DrawLeft && B.Frame.DrawRight);
    EXPECT_EQ(B.TickStyle(), tsCross);
    EXPECT_FALSE(B.Checked());
    B.SetTickStyle(tsTick);
    EXPECT_EQ(B.TickStyle(), tsTick);
    // Values outside the enumeration (2 and -1) are ignored, and the previous style is kept.
    B.SetTickStyle(static_cast<TcTickStyle>(2));
    EXPECT_EQ(B.TickStyle(), tsTick);
    B.SetTickStyle(static_cast<TcTickStyle>(-1));
    EXPECT_EQ(B.TickStyle(), tsTick);
    B.SetTickStyle(tsCross);
    EXPECT_EQ(B.TickStyle(), tsCross);
    B.SetChecked(true);
    EXPECT_TRUE(B.Checked());
    B.SetChecked(false);
    EXPECT_FALSE(B.Checked());
}

TEST_F(CardTest, CheckBoxPrintsFrameAndMark)
{
    TTestCard C;
    auto Dev = NewCardLorin6();
    C.SetDevice(Dev.get());
    // Boxes side by side: clear, ticked, crossed, greyed clear, greyed
    // ticked, and one without its top and right sides.
    struct Case {
        const char *Name;
        bool Checked;
        TcTickStyle Style;
        bool Greyed;
    } Cases[] = {{"Clear", false, tsTick, false},    {"Tick", true, tsTick, false},
                 {"Cross", true, tsCross, false},    {"GreyClear", false, tsTick, true},
                 {"GreyTick", true, tsTick, true},   {"Open", false, tsTick, false}};
    // The boxes are 5 mm wide and 10 mm apart in X, so Tick sits at 10 mm and Cross at 20 mm from
    // the band's left edge.
    double X = 0;
    for (const Case &K : Cases) {
        auto *B = new TQRCheckBox(C.FReport);
        B->setObjectName(QString::fromLatin1(K.Name));
        B->SetBounds(X, 100, 5, 5);
        B->SetTickStyle(K.Style);
        B->SetChecked(K.Checked);
        // An inactive box is drawn greyed.
        C.SetPrintActive(B, !K.Greyed);
        X += 10;
    }
    auto *Open = dynamic_cast<TQRCheckBox *>(C.CtrlByName(QStringLiteral("Open")));
    // With two of its four sides gone, the open box's frame ink must fall between a third and two
    // thirds of the clear box's.
    Open->Frame.DrawTop = false;
    Open->Frame.DrawRight = false;

    const double Dpi = 300;
    const QImage Page = CardPage(C, Dpi);
    const TBoxInk Clear = BoxInk(Page, Dpi, C, QStringLiteral("Clear"));
    const TBoxInk Tick = BoxInk(Page, Dpi, C, QStringLiteral("Tick"));
    const TBoxInk Cross = BoxInk(Page, Dpi, C, QStringLiteral("Cross"));
    const TBoxInk GreyClear = BoxInk(Page, Dpi, C, QStringLiteral("GreyClear"));
    const TBoxInk GreyTick = BoxInk(Page, Dpi, C, QStringLiteral("GreyTick"));
    const TBoxInk OpenInk = BoxInk(Page, Dpi, C, QStringLiteral("Open"));

    EXPECT_GT(Clear.Frame, 100);
    EXPECT_EQ(Clear.Inside, 0);
    EXPECT_GT(Tick.Inside, 50);
    EXPECT_GT(Cross.Inside, 50);
    // The dotted greyed frame leaves less ink than a solid one but still a visible amount. A
    // greyed tick is fainter too.
    EXPECT_LT(GreyClear.Frame, Clear.Frame * 3 / 4);
    EXPECT_GT(GreyClear.Frame, 10);
    EXPECT_EQ(GreyClear.Inside, 0);
    EXPECT_GT(GreyTick.Inside, 5);
    EXPECT_LT(GreyTick.Inside, Tick.Inside);
    EXPECT_LT(OpenInk.Frame, Clear.Frame * 2 / 3);
    EXPECT_GT(OpenInk.Frame, Clear.Frame / 3);

    // The cross runs through the box's centre; the tick's low point lies
    // left of the centre, in the lower third.
    const double F = Dpi / 25.4;
    // Reports whether any pixel in the 5×5 square around the point has a grey value below 128.
    auto Dark = [&](double Xmm, double Ymm) {
        int N = 0;
        for (int Dy = -2; Dy <= 2; ++Dy)
            for (int Dx = -2; Dx <= 2; ++Dx)
                N += qGray(Page.pixel(int(Xmm * F) + Dx, int(Ymm * F) + Dy)) < 128;
        return N > 0;
    };
    // The page margin is 10 mm and the boxes' top is 100 mm. The cross centre at (10+20+2.5,
    // 112.5) mm is pixel (383, 1328).
    const double Y0 = 10 + 100;
    EXPECT_TRUE(Dark(10 + 20 + 2.5, Y0 + 2.5));  // cross centre
    EXPECT_FALSE(Dark(10 + 10 + 2.5, Y0 + 1.2)); // tick: nothing high in the middle
    // One third of the way across the tick box, 4.5 mm down its 5 mm height.
    EXPECT_TRUE(Dark(10 + 10 + 5.0 / 3, Y0 + 4.5));
}
