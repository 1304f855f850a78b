#pragma once
// The printer setup dialog answered as a user does who chooses to print to
// a PDF file: the file entry of the printer list, the file's name typed in,
// OK; or closed unchanged. For tests that set a printer up through the
// program's own button.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPrintDialog>
#include <QTimer>

namespace PrintDialogDetail {
// Runs Answer on the next printer setup dialog once it is shown.
template <typename F>
void OnNextPrintDialog(F Answer)
{
    auto *Timer = new QTimer;
    Timer->setInterval(5);
    QObject::connect(Timer, &QTimer::timeout, [Timer, Answer] {
        auto *Dlg = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget());
        if (!Dlg || !Dlg->isVisible())
            return;
        Timer->stop();
        Timer->deleteLater();
        Answer(Dlg);
    });
    Timer->start();
}
} // namespace PrintDialogDetail

// Answers the next printer setup dialog with File; Seen (when given) gets
// the printer the dialog set up. The dialog is found once it is shown.
inline void ChoosePdfFileInNextPrintDialog(const QString &File, QPrinter **Seen = nullptr)
{
    PrintDialogDetail::OnNextPrintDialog([File, Seen](QPrintDialog *Dlg) {
        if (Seen)
            *Seen = Dlg->printer();
        // Printing to a file is the last entry, after the queues there are.
        if (auto *Printers = Dlg->findChild<QComboBox *>(QStringLiteral("printers")))
            Printers->setCurrentIndex(Printers->count() - 1);
        if (auto *Name = Dlg->findChild<QLineEdit *>(QStringLiteral("filename")))
            Name->setText(File);
        QMetaObject::invokeMethod(Dlg, "accept", Qt::QueuedConnection);
    });
}

// Closes the next printer setup dialog unchanged; Seen gets its printer.
inline void CancelNextPrintDialog(QPrinter **Seen)
{
    PrintDialogDetail::OnNextPrintDialog([Seen](QPrintDialog *Dlg) {
        *Seen = Dlg->printer();
        QMetaObject::invokeMethod(Dlg, "reject", Qt::QueuedConnection);
    });
}
