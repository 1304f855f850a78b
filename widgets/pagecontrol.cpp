/*
 * Implements the tab bar and page control. Under prLockedChanges, the bar takes over left-button
 * presses, the wheel and the arrow, Home and End keys, and the control takes over its Ctrl
 * shortcuts. Each of these is turned into a target index for RequestPage, which asks OnChanging
 * before setCurrentIndex and UserChanged. Those calls run inside Guarded, so an exception from the
 * lock or from a UserChanged handler is shown and ends there. Under prHiddenPagesUnselected the
 * bar paints its own tabs.
 */
#include "widgets/pagecontrol.h"
#include "widgets/msgbox.h"
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QWheelEvent>

TPageTabBar::TPageTabBar(QWidget *Parent, unsigned Rules) : QTabBar(Parent), FRules(Rules) {}

void TPageTabBar::RequestPage(int Index)
{
    // A target that is out of range (such as -1 from NextVisible), already current or hidden is
    // dropped before the lock is asked, so the lock only sees real changes.
    if (Index < 0 || Index >= count() || Index == currentIndex() || !isTabVisible(Index))
        return;
    // With no OnChanging set, every change passes.
    if (OnChanging && !OnChanging())
        return;
    setCurrentIndex(Index);
    emit UserChanged(Index);
}

int TPageTabBar::NextVisible(int From, bool Forward) const
{
    const int N = count();
    if (N == 0)
        return -1;
    int I = From;
    for (int Step = 0; Step < N; ++Step) {
        // The search wraps both ways. With N=4, forward from 3 gives 0 and backward from 0 gives
        // 3. After N steps it is back at From, so a lone visible From is returned and RequestPage
        // then ignores it as current.
        I = Forward ? (I + 1) % N : (I - 1 + N) % N;
        if (isTabVisible(I))
            return I;
    }
    return -1;
}

void TPageTabBar::mousePressEvent(QMouseEvent *E)
{
    if ((FRules & prLockedChanges) && E->button() == Qt::LeftButton) {
        const int I = tabAt(E->position().toPoint());
        // The press is consumed even on the current tab or on empty space, so QTabBar never
        // changes the page itself.
        E->accept();
        if (I >= 0 && I != currentIndex())
            Guarded([&] { RequestPage(I); });
        return;
    }
    QTabBar::mousePressEvent(E);
}

void TPageTabBar::mouseReleaseEvent(QMouseEvent *E)
{
    // The change happened (or was refused) on the press; a style that selects
    // on release must not change the page behind the lock.
    if ((FRules & prLockedChanges) && E->button() == Qt::LeftButton) {
        E->accept();
        return;
    }
    QTabBar::mouseReleaseEvent(E);
}

void TPageTabBar::wheelEvent(QWheelEvent *E)
{
    if (!(FRules & prLockedChanges)) {
        QTabBar::wheelEvent(E);
        return;
    }
    E->accept();
    const int Delta = E->angleDelta().y() != 0 ? E->angleDelta().y() : E->angleDelta().x();
    if (Delta == 0)
        return;
    // A negative delta (wheel turned down) moves forward. The horizontal delta counts only when
    // the vertical one is zero.
    const int I = NextVisible(currentIndex(), Delta < 0);
    Guarded([&] { RequestPage(I); });
}

void TPageTabBar::keyPressEvent(QKeyEvent *E)
{
    const int Key = E->key();
    const bool Move = Key == Qt::Key_Left || Key == Qt::Key_Right || Key == Qt::Key_Home || Key == Qt::Key_End;
    if ((FRules & prLockedChanges) && Move) {
        E->accept();
        int I = -1;
        if (Key == Qt::Key_Left || Key == Qt::Key_Right) {
            bool Forward = Key == Qt::Key_Right;
            // In a right-to-left layout, the Right arrow moves to lower indexes.
            if (layoutDirection() == Qt::RightToLeft)
                Forward = !Forward;
            // The arrows stop at the ends, as a tab bar does.
            for (int J = currentIndex() + (Forward ? 1 : -1); J >= 0 && J < count(); J += Forward ? 1 : -1)
                if (isTabVisible(J)) {
                    I = J;
                    break;
                }
        } else {
            const bool Forward = Key == Qt::Key_Home;
            for (int J = Forward ? 0 : count() - 1; J >= 0 && J < count(); J += Forward ? 1 : -1)
                if (isTabVisible(J)) {
                    I = J;
                    break;
                }
        }
        Guarded([&] { RequestPage(I); });
        return;
    }
    QTabBar::keyPressEvent(E);
}

void TPageTabBar::paintEvent(QPaintEvent *E)
{
    if (!(FRules & prHiddenPagesUnselected)) {
        QTabBar::paintEvent(E);
        return;
    }
    QStylePainter P(this);
    // When the current page's tab is hidden, only unselected tabs are drawn, so no tab looks
    // selected.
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

TPageControl::TPageControl(QWidget *Parent, unsigned Rules)
    : QTabWidget(Parent), FBar(new TPageTabBar(this, Rules))
{
    // The bar must be set before any page is added.
    setTabBar(FBar);
    setTabPosition(QTabWidget::South);
}

void TPageControl::SelectNextPage(bool Forward)
{
    // Going through RequestPage makes the lock and UserChanged apply as for a click.
    FBar->RequestPage(FBar->NextVisible(currentIndex(), Forward));
}

void TPageControl::keyPressEvent(QKeyEvent *E)
{
    // Only Shift, Ctrl and Alt count. For example, Ctrl+Shift+PgDn gets no direction and falls
    // through to QTabWidget.
    const auto Mods = E->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const int Key = E->key();
    if ((FBar->Rules() & prLockedChanges) && (Mods & Qt::ControlModifier)) {
        int Dir = 0;
        if (Key == Qt::Key_Tab)
            Dir = (Mods & Qt::ShiftModifier) ? -1 : 1;
        else if (Key == Qt::Key_Backtab)
            Dir = -1;
        else if (Key == Qt::Key_PageDown && !(Mods & Qt::ShiftModifier))
            Dir = 1;
        else if (Key == Qt::Key_PageUp && !(Mods & Qt::ShiftModifier))
            Dir = -1;
        if (Dir != 0) {
            E->accept();
            Guarded([&] { SelectNextPage(Dir > 0); });
            return;
        }
    }
    QTabWidget::keyPressEvent(E);
}
