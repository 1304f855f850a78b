// The card page of the main window: which cards a configuration offers, the
// zoom choices, and when the prepared card is freed.
#include "common/savewhole.h"
#include "common/startup.h"
#include "report/qrpreview.h"
#include "report/qrprintout.h"
#include "tests/configurator/cards_fixture.h"
#include "tests/configurator/conf_fixture.h"
#include "tests/support/pdftext.h"
#include "tests/support/filelimit.h"
#include "tests/support/printcancel.h"
#include "tests/support/printdialog.h"
#include "tests/support/printsetup.h"
#include "tests/support/runaway.h"
#include "tests/support/testutil.h"
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidgetItem>
#include <cerrno>
#include <memory>

namespace {

class CardPage : public TConfTest {
protected:
    // A new configuration of a family, created from its template.
    void CreateFromTemplate(const char *Family)
    {
        Form->ShowDevBase(TMainForm::TDevBaseView::New);
        QTreeWidgetItem *N = FindDevNode(U8(Family), TMainForm::nkFamily);
        ASSERT_NE(N, nullptr);
        Form->devBase->setCurrentItem(N);
        Form->devCreate->click();
        ASSERT_NE(Form->Device(), nullptr);
    }

    // Gives an expansion-unit configuration one group with one zone.
    void MakeEUValid()
    {
        auto *D = dynamic_cast<TCustomEUDevice *>(Form->Device());
        ASSERT_NE(D, nullptr);
        TCustomEUGroup *G = AddCardEUGroup(*D, 1, 1); // armed by key: no Set zone needed
        AddCardEUZone(*G, G->GetFreeZoneConnection());
        ASSERT_TRUE(Form->ValidateDevice()) << MessageOf([&] { D->Validate(); }).toStdString();
    }

    QStringList Items(const QComboBox *C) const
    {
        QStringList L;
        for (int I = 0; I < C->count(); ++I)
            L << C->itemText(I);
        return L;
    }

    void Choose(QComboBox *C, int Index)
    {
        C->setCurrentIndex(Index);
        emit C->activated(Index);
    }

    TQRPrintout *Shown() const { return Form->CardPreviewControl()->Printout(); }

    std::vector<QWidget *> Controls() const
    {
        return {Form->CardType, Form->CardTypeLabel, Form->CardZoom, Form->CardPrinterSetup, Form->CardPrint};
    }

    // Top edge of each bar control on the page, once the page's layout has
    // settled.
    std::vector<int> BarTops() const
    {
        QApplication::processEvents();
        QApplication::processEvents();
        QWidget *Page = Form->CardPreview->parentWidget();
        std::vector<int> Tops;
        for (QWidget *W : Controls())
            Tops.push_back(W->mapTo(Page, QPoint(0, 0)).y());
        return Tops;
    }
};

} // namespace

TEST_F(CardPage, ExpansionUnitConfigurationOffersForms2And3)
{
    Start();
    CreateFromTemplate("ППК Лорин6-12");
    MakeEUValid();
    Form->cardClick();
    EXPECT_EQ(Form->CurPage(), TMainForm::pgDevCard);
    EXPECT_EQ(Items(Form->CardType), (QStringList{U8("Форма 2 ППК в БД"), U8("Форма 3 ППК в БД")}));
    EXPECT_EQ(Items(Form->CardZoom),
              (QStringList{"50%", "72%", "100%", "200%", U8("Страница целиком"), U8("По ширине страницы")}));
    EXPECT_EQ(Form->CardType->currentIndex(), 0);
    EXPECT_EQ(Form->CardZoom->currentText(), QStringLiteral("72%"));
    for (QWidget *W : Controls())
        EXPECT_TRUE(W->isEnabled()) << W->objectName().toStdString();
    EXPECT_TRUE(Form->CardPreview->isVisible());
    ASSERT_NE(Shown(), nullptr);
    EXPECT_GE(Form->CardPreviewControl()->PageCount(), 1);
    EXPECT_EQ(Form->CardPreviewControl()->Zoom(), 72);

    // Whole page, then back to the fixed zoom.
    Choose(Form->CardZoom, 4);
    EXPECT_NE(Form->CardPreviewControl()->Zoom(), 72);
    Choose(Form->CardZoom, 1);
    EXPECT_EQ(Form->CardPreviewControl()->Zoom(), 72);
    Choose(Form->CardZoom, 3);
    EXPECT_EQ(Form->CardPreviewControl()->Zoom(), 200);

    // Another card frees the first one's pages before it shows its own.
    QPointer<TQRPrintout> First = Shown();
    Choose(Form->CardType, 1);
    EXPECT_TRUE(First.isNull());
    ASSERT_NE(Shown(), nullptr);

    // Leaving the page by its tab frees the card.
    QPointer<TQRPrintout> Second = Shown();
    ClickTab(TMainForm::pgMenu);
    EXPECT_EQ(Form->CurPage(), TMainForm::pgMenu);
    EXPECT_TRUE(Second.isNull());
    EXPECT_EQ(Shown(), nullptr);
    Form->CloseDevice();
}

TEST_F(CardPage, ClosingTheConfigurationFreesThePreparedCard)
{
    Start();
    CreateFromTemplate("ППК Kavora");
    MakeEUValid();
    Form->cardClick();
    QPointer<TQRPrintout> P = Shown();
    ASSERT_FALSE(P.isNull());
    Form->CloseDevice();
    EXPECT_TRUE(P.isNull());
    EXPECT_EQ(Shown(), nullptr);
}

TEST_F(CardPage, InvalidConfigurationOffersNothing)
{
    Start();
    CreateFromTemplate("ППК Лорин6-12"); // no group yet: invalid
    ASSERT_FALSE(Form->ValidateDevice());
    Form->cardClick();
    EXPECT_EQ(Form->CurPage(), TMainForm::pgDevCard);
    EXPECT_EQ(Form->CardType->count(), 0);
    for (QWidget *W : Controls())
        EXPECT_FALSE(W->isEnabled()) << W->objectName().toStdString();
    EXPECT_FALSE(Form->CardPreview->isVisible());
    EXPECT_EQ(Shown(), nullptr);

    // Fixing the configuration changes the page only when it is entered again.
    MakeEUValid();
    EXPECT_EQ(Form->CardType->count(), 0);
    Form->cardClick();
    EXPECT_EQ(Form->CardType->count(), 2);
    EXPECT_NE(Shown(), nullptr);
    Form->CloseDevice();
}

TEST_F(CardPage, Lorin6ConfigurationOffersForm1)
{
    Start();
    CreateFromTemplate("ППК Лорин6");
    auto *D = dynamic_cast<TLorin6Device *>(Form->Device());
    ASSERT_NE(D, nullptr);
    for (int Kind : {0, 1}) {
        TLorin6Tactic *T = D->TacticByKind(Kind);
        ASSERT_NE(T, nullptr);
        for (int I = 0; I < T->ChildCount(); ++I)
            if (auto *G = dynamic_cast<TLorin6Group *>(T->Child(I)))
                AddLorin6Zone(*G, uint16_t(Kind + 1), 0, 3);
    }
    ASSERT_TRUE(Form->ValidateDevice()) << Form->ErrorMsg->toPlainText().toStdString();
    Form->cardClick();
    EXPECT_EQ(Items(Form->CardType), QStringList{U8("Форма 1 ППК в БД")});
    EXPECT_NE(Shown(), nullptr);
    Form->CloseDevice();
}

TEST_F(CardPage, WithoutACardTheBarStaysAtTheTopAndTheZoomShowsNothing)
{
    Start();
    CreateFromTemplate("ППК Лорин6-12"); // no group yet: invalid
    ASSERT_FALSE(Form->ValidateDevice());
    Form->cardClick();
    ASSERT_EQ(Form->CardType->count(), 0);
    const std::vector<int> Empty = BarTops();
    const int PageHeight = Form->CardPreview->parentWidget()->height();
    ASSERT_GT(PageHeight, 200);
    for (size_t I = 0; I < Empty.size(); ++I)
        EXPECT_LT(Empty[I], 30) << Controls()[I]->objectName().toStdString();
    // The disabled zoom list keeps its choices but shows none of them.
    EXPECT_FALSE(Form->CardZoom->isEnabled());
    EXPECT_EQ(Form->CardZoom->count(), 6);
    EXPECT_EQ(Form->CardZoom->currentText().toStdString(), "");

    // With a card the bar is at the same place and the zoom shows its value.
    MakeEUValid();
    Form->cardClick();
    ASSERT_EQ(Form->CardType->count(), 2);
    EXPECT_EQ(BarTops(), Empty);
    EXPECT_TRUE(Form->CardZoom->isEnabled());
    EXPECT_EQ(Form->CardZoom->currentText(), QStringLiteral("72%"));

    // Closing the configuration and entering the page again: no card, the
    // bar still at the top, the zoom blank again.
    Form->CloseDevice();
    Form->cardClick();
    EXPECT_EQ(Form->CardType->count(), 0);
    EXPECT_EQ(BarTops(), Empty);
    EXPECT_EQ(Form->CardZoom->currentText().toStdString(), "");
}

TEST_F(CardPage, PrintBeforeThePrinterIsSetUpEndsAtOnceAndTheSetUpPrinterPrints)
{
    Start();
    CreateFromTemplate("ППК Лорин6-12");
    MakeEUValid();
    Form->cardClick();
    ASSERT_NE(Shown(), nullptr);
    TResident Before;
    TResident After;
    QPrinter *P = nullptr;
    {
        // The card's printer is made on a heap that has been used, as in a
        // program that has run a while: by the setup dialog, closed
        // unchanged. With no print queue and no one having set it up, it
        // prints to a PDF file without a name; so it is made here on any
        // machine.
        TDirtyHeap Used(0x02);
        CancelNextPrintDialog(&P);
        Form->CardPrinterSetup->click();
        ASSERT_NE(P, nullptr);
        P->setPrinterName(QString());
        P->setOutputFormat(QPrinter::PdfFormat);
        P->setOutputFileName(QString());
        ResetResidentPeak();
        Before = ResidentMemory();
        ASSERT_GT(Before.NowKB, 0) << "/proc/self/status tells no memory";
        TWatchdog Watch(20, "\"Печать\" on the card page with no printer set up");
        Boxes.Answers = {mrOk};
        Form->CardPrint->click();
        After = ResidentMemory();
    }
    EXPECT_EQ(TakeBoxes(), QStringList{U8("Принтер не готов к печати")});
    // Room for what a print takes; a runaway job takes hundreds of MB.
    const long MarginKB = 32 * 1024;
    EXPECT_LT(After.NowKB - Before.NowKB, MarginKB) << Before.NowKB << " kB before, " << After.NowKB << " kB after";
    EXPECT_LT(After.PeakKB - Before.NowKB, MarginKB) << Before.NowKB << " kB before, peak " << After.PeakKB << " kB";
    EXPECT_NE(P->printerState(), QPrinter::Active);

    // "Настройки принтера" sets the same printer up for a PDF file, and
    // "Печать" prints the card to it.
    const QString Pdf = Data.filePath(QStringLiteral("card.pdf"));
    QPrinter *SetUp = nullptr;
    ChoosePdfFileInNextPrintDialog(Pdf, &SetUp);
    Form->CardPrinterSetup->click();
    EXPECT_EQ(SetUp, P);
    EXPECT_EQ(P->outputFileName(), Pdf);
    Form->CardPrint->click();
    EXPECT_EQ(TakeBoxes(), QStringList());
    ASSERT_TRUE(QFile::exists(Pdf));
    EXPECT_GE(PdfPageCount(Pdf), 1);
    const QString Text = PdfToText(Pdf, true);
    EXPECT_TRUE(Text.contains(U8("ППК Лорин6-12"))) << Text.toStdString();
    Form->CloseDevice();
}

TEST_F(CardPage, PrinterSetupAcceptsWithOKAndKeepsWhatWasChosen)
{
    Start();
    CreateFromTemplate("ППК Лорин6-12");
    MakeEUValid();
    Form->cardClick();
    ASSERT_NE(Shown(), nullptr);

    // The dialog only sets the printer up for later prints: its accept
    // button is Qt's standard OK, not Qt's "Print".
    const QString Pdf = Data.filePath(QStringLiteral("card.pdf"));
    const std::shared_ptr<TPrintSetupSeen> Seen = SetUpPdfInNextPrintDialog(Pdf, QStringLiteral("A5"), 3);
    Form->CardPrinterSetup->click();
    ASSERT_TRUE(Seen->Shown);
    EXPECT_EQ(Seen->AcceptText.toStdString(), StandardOkText().toStdString());
    ASSERT_TRUE(Seen->PaperChosen);
    ASSERT_TRUE(Seen->CopiesSet);
    EXPECT_EQ(TakeBoxes(), QStringList());

    // Accepting stored what was chosen, and nothing was printed.
    ASSERT_NE(Seen->Printer, nullptr);
    const QPrinter &P = *Seen->Printer;
    EXPECT_EQ(P.outputFormat(), QPrinter::PdfFormat);
    EXPECT_EQ(P.outputFileName(), Pdf);
    EXPECT_EQ(P.pageLayout().pageSize().id(), QPageSize::A5);
    EXPECT_EQ(P.copyCount(), 3);
    EXPECT_FALSE(QFile::exists(Pdf));
    Form->CloseDevice();
}

// The paper size and the number of copies chosen in the printer setup stay
// with the card's printer through a print that fails and one that is
// cancelled: the next print comes out on that paper in that many copies.
TEST_F(CardPage, PaperSizeAndCopiesSurviveAFailedAndACancelledPrint)
{
    // The program runs as its start-up set it up.
    PrepareProcess();
    Start();
    CreateFromTemplate("ППК Лорин6-12");
    MakeEUValid();
    Form->cardClick();
    ASSERT_NE(Shown(), nullptr);
    const int Pages = Form->CardPreviewControl()->PageCount();
    ASSERT_GE(Pages, 1);
    // The card's pages go out in their own orientation, on the paper chosen.
    const QSizeF Own = Shown()->PaperSizeMM();
    const QSizeF A5 = QPageLayout(QPageSize(QPageSize::A5),
                                  Own.width() > Own.height() ? QPageLayout::Landscape : QPageLayout::Portrait,
                                  QMarginsF())
                          .fullRect(QPageLayout::Point)
                          .size();

    const QString Pdf = Data.filePath(QStringLiteral("card.pdf"));
    const QString Missing = Data.filePath(QStringLiteral("missing/card.pdf"));
    for (const TSpoiltPrint &C : SpoiltPrints(Pdf, Missing)) {
        SCOPED_TRACE(C.What);
        QFile::remove(Pdf);
        const std::shared_ptr<TPrintSetupSeen> Seen = SetUpPdfInNextPrintDialog(Pdf, QStringLiteral("A5"), 3);
        Form->CardPrinterSetup->click();
        ASSERT_TRUE(Seen->Shown && Seen->PaperChosen && Seen->CopiesSet);
        ASSERT_NE(Seen->Printer, nullptr);
        QPrinter &P = *Seen->Printer;
        ASSERT_NO_FATAL_FAILURE(ExpectSetUpA5ThreeCopies(P));
        ASSERT_FALSE(P.supportsMultipleCopies()) << "copies are not seen in the file";
        ASSERT_NO_FATAL_FAILURE(SpoilPrint(P, C, 0, [&] {
            if (!C.Message.isEmpty())
                Boxes.Answers = {mrOk};
            Form->CardPrint->click();
        }));
        EXPECT_EQ(TakeBoxes(), C.Message.isEmpty() ? QStringList() : QStringList{C.Message});
        EXPECT_FALSE(QFile::exists(Pdf));
        ExpectSetUpA5ThreeCopies(P);

        // The next print: the card on A5, three times.
        P.setOutputFileName(Pdf);
        Form->CardPrint->click();
        EXPECT_EQ(TakeBoxes(), QStringList());
        ASSERT_TRUE(QFile::exists(Pdf));
        EXPECT_EQ(PdfPageCount(Pdf), 3 * Pages);
        const QSizeF Pt = PdfPageSizePt(Pdf);
        EXPECT_NEAR(Pt.width(), A5.width(), 1.0);
        EXPECT_NEAR(Pt.height(), A5.height(), 1.0);
    }
    Form->CloseDevice();
}
