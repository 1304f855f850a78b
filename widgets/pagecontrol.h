#pragma once
// The main window's page control. Qt offers no veto before a tab change, so
// every way a user can change the page (tab click, wheel, arrow keys on the
// tab bar, Ctrl+Tab, Ctrl+PgUp/PgDn) goes through one request that asks the
// lock first and then reports the change as the user's. Pages selected in
// code (setCurrentIndex) pass neither.
#include <QTabBar>
#include <QTabWidget>
#include <functional>

class TPageTabBar : public QTabBar {
    Q_OBJECT
public:
    explicit TPageTabBar(QWidget *Parent = nullptr);

    // The lock (OnChanging): answers false to refuse a change.
    std::function<bool()> OnChanging;

    // A change asked by the user: through the lock; when allowed and the page
    // differs, the page changes and UserChanged follows.
    void RequestPage(int Index);
    // The next or previous page with a visible tab, with wrap-around.
    int NextVisible(int From, bool Forward) const;

signals:
    void UserChanged(int Index);

protected:
    void mousePressEvent(QMouseEvent *E) override;
    void mouseReleaseEvent(QMouseEvent *E) override;
    void wheelEvent(QWheelEvent *E) override;
    void keyPressEvent(QKeyEvent *E) override;
};

class TPageControl : public QTabWidget {
    Q_OBJECT
public:
    explicit TPageControl(QWidget *Parent = nullptr);
    TPageTabBar *PageTabBar() const { return FBar; }
    // Ctrl+Tab (Forward) and Ctrl+Shift+Tab: exactly as a tab click.
    void SelectNextPage(bool Forward);

protected:
    void keyPressEvent(QKeyEvent *E) override;

private:
    TPageTabBar *FBar;
};
