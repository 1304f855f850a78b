// Lorinrscan: the radio scanner.
#include "common/startup.h"
#include "scanner/nxrscan.h"
#include "scanner/scanrep.h"
#include <QApplication>

int main(int argc, char **argv)
{
    PrepareProcess();
    QApplication App(argc, argv);
    InstallQtTranslation();
    App.setApplicationName(QStringLiteral("Lorinrscan"));
    TNXRScan Window;
    // The report form is made after the main window and never shown; the
    // window binds it when it is first shown.
    TfrmScanRep ScanRep;
    Window.show();
    return App.exec();
}
