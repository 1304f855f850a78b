// Lorinrscan: the radio scanner.
#include "scanner/nxrscan.h"
#include <QApplication>

int main(int argc, char **argv)
{
    QApplication App(argc, argv);
    App.setApplicationName(QStringLiteral("Lorinrscan"));
    TNXRScan Window;
    Window.show();
    return App.exec();
}
