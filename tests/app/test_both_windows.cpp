// The configurator's and the scanner's main windows in one process: each
// keeps its own message boxes, failure boxes and page control, although
// both come from the one widgets library.
#include "common/utext.h"
#include "scanner/nxrscan.h"
#include "tests/configurator/conf_fixture.h"
#include "tests/scanner/scanfixture.h"
#include "widgets/msgbox.h"
#include "widgets/pagecontrol.h"
#include <QApplication>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

class BothWindows : public TConfTest {
protected:
    void SetUp() override
    {
        TConfTest::SetUp();
        Start();
        Scanner = std::make_unique<TNXRScan>();
        Scanner->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Scanner.get()));
        // The boxes are real ones, answered by their buttons.
        SetMsgBoxHook(nullptr);
    }
    void TearDown() override
    {
        Scanner.reset();
        TConfTest::TearDown();
    }

    // The box shown while Fn runs, answered with the button Answer: its
    // caption, its sorted buttons and its parent window.
    struct TSeen {
        QString Caption, Buttons;
        QWidget *Parent = nullptr;
    };
    template <class F>
    TSeen BoxOf(const QString &Answer, F &&Fn)
    {
        TSeen S;
        Answers.Clear();
        Answers.Queue(Answer);
        Fn();
        EXPECT_EQ(Answers.Captions().size(), 1);
        if (!Answers.Captions().isEmpty()) {
            S.Caption = Answers.Captions().constFirst();
            S.Buttons = Answers.Buttons().constFirst();
            S.Parent = Answers.Parents().constFirst();
        }
        return S;
    }

    TTempCwd Cwd;
    TBoxAnswerer Answers;
    std::unique_ptr<TNXRScan> Scanner;
};

TEST_F(BothWindows, EachWindowAsksInItsOwnLanguage)
{
    // The configurator's exit query: English standard caption and buttons.
    const TSeen Conf = BoxOf(QStringLiteral("&No"), [&] { Form->exitButton->click(); });
    EXPECT_EQ(Conf.Caption, QStringLiteral("Confirmation"));
    EXPECT_EQ(Conf.Buttons, QStringLiteral("&No|&Yes"));
    EXPECT_TRUE(Form->isVisible());

    // The scanner's close query: Russian, over the scanner's window.
    const TSeen Scan = BoxOf(U("Нет"), [&] { Scanner->close(); });
    EXPECT_EQ(Scan.Caption, U("Информация"));
    EXPECT_EQ(Scan.Buttons, U("Да|Нет|Отмена"));
    EXPECT_EQ(Scan.Parent, Scanner.get());
    EXPECT_TRUE(Scanner->isVisible());
}

TEST_F(BothWindows, EachWindowShowsAFailureOfItsHandlersAsItsOwn)
{
    SetApplicationTitle(QStringLiteral("Lorin"));
    const auto Fail = [] { throw Exception(U("Сбой")); };

    // The configurator's handlers fail into the application's default box.
    const TSeen Conf = BoxOf(QStringLiteral("OK"), [&] { EXPECT_FALSE(Guarded(Form.get(), Fail)); });
    EXPECT_EQ(Conf.Caption, QStringLiteral("Lorin"));
    EXPECT_EQ(Conf.Buttons, QStringLiteral("OK"));

    // The scanner's into its Russian error box over the window, also from a
    // control deep inside it.
    QWidget *Inner = Scanner->findChild<QPushButton *>(QStringLiteral("ScanMode"));
    ASSERT_NE(Inner, nullptr);
    const TSeen Scan = BoxOf(QStringLiteral("OK"), [&] { EXPECT_FALSE(Guarded(Inner, Fail)); });
    EXPECT_EQ(Scan.Caption, U("Ошибка"));
    EXPECT_EQ(Scan.Buttons, QStringLiteral("OK"));
    EXPECT_EQ(Scan.Parent, Scanner.get());
    SetApplicationTitle(QString());
}

// A turn of the wheel towards the first tab, on the tab bar of Pages.
void WheelUp(QTabWidget *Pages)
{
    QTabBar *Bar = Pages->tabBar();
    const QPoint At = Bar->tabRect(Pages->currentIndex()).center();
    QWheelEvent W(At, Bar->mapToGlobal(At), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(Bar, &W);
}

TEST_F(BothWindows, EachPageControlTurnsPagesAsItsOwn)
{
    // The configurator's wheel runs round from the first page to the last
    // one with a tab; the scanner's stops at the first.
    QTabWidget *Conf = Form->PageList;
    Conf->setCurrentIndex(0);
    WheelUp(Conf);
    int Last = Conf->count() - 1;
    while (Last > 0 && !Conf->isTabVisible(Last))
        --Last;
    EXPECT_EQ(Conf->currentIndex(), Last);

    auto *Scan = Scanner->findChild<QTabWidget *>(QStringLiteral("Pages"));
    ASSERT_NE(Scan, nullptr);
    ASSERT_EQ(Scan->currentWidget()->objectName(), QStringLiteral("ScanTS"));
    WheelUp(Scan);
    EXPECT_EQ(Scan->currentWidget()->objectName(), QStringLiteral("ScanTS"));
}

} // namespace
