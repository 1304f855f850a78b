#pragma once
// The window's page control: tabs at the bottom, pages whose tab is hidden
// are shown only by the operations that select them. While such a page is
// shown no tab is drawn selected.
#include <QTabBar>
#include <QTabWidget>

class TPageTabBar : public QTabBar {
    Q_OBJECT
public:
    using QTabBar::QTabBar;

protected:
    void paintEvent(QPaintEvent *E) override;
};

class TPageControl : public QTabWidget {
    Q_OBJECT
public:
    explicit TPageControl(QWidget *Parent = nullptr);
};
