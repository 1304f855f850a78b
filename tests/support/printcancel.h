#pragma once
// "Отмена" pressed in a print's progress window, through its button, the
// way a user stops a long print: for as long as an object of this class
// lives, the first progress window that shows Done printed pages gets its
// button clicked. The window is found among the top-level widgets while the
// print pumps events between pages.
#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

class TPrintCanceller {
public:
    // OnPress runs just before the click (to look at what was written so
    // far).
    explicit TPrintCanceller(int Done, std::function<void()> OnPress = {})
        : FDone(Done), FOnPress(std::move(OnPress))
    {
        FTimer.setInterval(0);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Tick(); });
        FTimer.start();
    }
    TPrintCanceller(const TPrintCanceller &) = delete;
    TPrintCanceller &operator=(const TPrintCanceller &) = delete;

    bool Pressed() const { return FPressed; }
    // The pages the window showed as printed when the button was clicked.
    int PagesShown() const { return FPagesShown; }

private:
    void Tick()
    {
        for (QWidget *W : QApplication::topLevelWidgets()) {
            auto *Box = qobject_cast<QProgressDialog *>(W);
            if (!Box || !Box->isVisible() || Box->value() < FDone)
                continue;
            for (QPushButton *B : Box->findChildren<QPushButton *>()) {
                if (B->text() != QString::fromUtf8("Отмена") || !B->isVisible())
                    continue;
                FTimer.stop();
                FPagesShown = Box->value();
                if (FOnPress)
                    FOnPress();
                FPressed = true;
                QTest::mouseClick(B, Qt::LeftButton);
                return;
            }
        }
    }

    int FDone;
    std::function<void()> FOnPress;
    QTimer FTimer;
    bool FPressed = false;
    int FPagesShown = -1;
};
