#pragma once
// The page control of both programs' main windows, tabs at the bottom. What
// it adds to Qt's tab widget is chosen per control (TPageRule):
// - prLockedChanges (the configurator): Qt offers no veto before a tab
//   change, so every way a user can change the page (tab click, wheel, arrow
//   keys on the tab bar, Ctrl+Tab, Ctrl+PgUp/PgDn) goes through one request
//   that asks the lock first and then reports the change as the user's.
//   Without it the tab bar and the tab widget handle the user as Qt does.
// - prHiddenPagesUnselected (the scanner): pages whose tab is hidden are shown
//   only by the operations that select them; while such a page is shown no
//   tab is drawn selected.
// Pages selected in code (setCurrentIndex) pass no lock.
#include <QTabBar>
#include <QTabWidget>
#include <functional>

enum TPageRule : unsigned { prLockedChanges = 1, prHiddenPagesUnselected = 2 };

class TPageTabBar : public QTabBar {
    Q_OBJECT
public:
    explicit TPageTabBar(QWidget *Parent = nullptr, unsigned Rules = prLockedChanges);
    unsigned Rules() const { return FRules; }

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
    void paintEvent(QPaintEvent *E) override;

private:
    unsigned FRules;
};

class TPageControl : public QTabWidget {
    Q_OBJECT
public:
    explicit TPageControl(QWidget *Parent = nullptr, unsigned Rules = prLockedChanges);
    TPageTabBar *PageTabBar() const { return FBar; }
    // Ctrl+Tab (Forward) and Ctrl+Shift+Tab: exactly as a tab click.
    void SelectNextPage(bool Forward);

protected:
    void keyPressEvent(QKeyEvent *E) override;

private:
    TPageTabBar *FBar;
};
