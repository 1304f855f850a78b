#include "configurator/lorin.h"
#include "common/startup.h"
#include "configurator/mainform.h"
#include "widgets/msgbox.h"
#include "configurator/registerall.h"
#include <QApplication>

namespace {
// The last line of the default handler: an exception that some handler did
// not guard is shown here and the program goes on.
class TLorinApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject *Receiver, QEvent *Event) override
    {
        // Not Guarded: that would count every event as a running handler and
        // keep the idle work from ever running.
        try {
            return QApplication::notify(Receiver, Event);
        } catch (const std::exception &E) {
            ShowExceptionMessage(ExceptionMessage(E));
        }
        return false;
    }
};
} // namespace

std::unique_ptr<TMainForm> CreateLorinMainWindow()
{
    SetApplicationTitle(QString::fromUtf8("Программа настройти и программирования аппаратуры \"Норвейн\""));
    return std::make_unique<TMainForm>();
}

int LorinMain(int argc, char **argv)
{
    registerAll();
    TLorinApplication App(argc, argv);
    InstallQtTranslation();
    int Result = 0;
    {
        std::unique_ptr<TMainForm> Form = CreateLorinMainWindow();
        Form->show();
        Result = App.exec();
    }
    return Result;
}
