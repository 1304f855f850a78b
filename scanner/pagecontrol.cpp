#include "scanner/pagecontrol.h"
#include <QStyleOptionTab>
#include <QStylePainter>

void TPageTabBar::paintEvent(QPaintEvent *E)
{
    Q_UNUSED(E);
    QStylePainter P(this);
    const int Selected = currentIndex();
    for (int I = 0; I < count(); ++I) {
        if (I == Selected || !isTabVisible(I))
            continue;
        QStyleOptionTab O;
        initStyleOption(&O, I);
        P.drawControl(QStyle::CE_TabBarTab, O);
    }
    // The selected tab last, on top; a hidden one has no tab to draw.
    if (Selected >= 0 && isTabVisible(Selected)) {
        QStyleOptionTab O;
        initStyleOption(&O, Selected);
        P.drawControl(QStyle::CE_TabBarTab, O);
    }
}

TPageControl::TPageControl(QWidget *Parent) : QTabWidget(Parent)
{
    setTabBar(new TPageTabBar(this));
}
