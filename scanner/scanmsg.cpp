/*
 * Builds and runs the scanner's modal message boxes with Russian captions and button texts, and
 * reports exceptions through them. ScanMessageDlg maps the box type to a caption and icon and adds
 * only the requested buttons, in table order. It then picks the escape and default buttons, runs
 * the box and maps the button that was clicked back to its flag. ShowScanException turns an
 * exception into an error box with OK only.
 */
#include "scanner/scanmsg.h"
#include "common/exceptions.h"
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Caption and Icon give an empty caption and no icon for a value outside the four listed types.
QString Caption(TMsgDlgType Type)
{
    switch (Type) {
    case TMsgDlgType::Information:
        return QString::fromUtf8("Информация");
    case TMsgDlgType::Error:
        return QString::fromUtf8("Ошибка");
    case TMsgDlgType::Warning:
        return QString::fromUtf8("Предупреждение");
    case TMsgDlgType::Confirmation:
        return QString::fromUtf8("Подтверждение");
    }
    return QString();
}

QMessageBox::Icon Icon(TMsgDlgType Type)
{
    switch (Type) {
    case TMsgDlgType::Information:
        return QMessageBox::Information;
    case TMsgDlgType::Error:
        return QMessageBox::Critical;
    case TMsgDlgType::Warning:
        return QMessageBox::Warning;
    case TMsgDlgType::Confirmation:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

} // namespace

int ScanMessageDlg(QWidget *Parent, const QString &Text, TMsgDlgType Type, int Buttons)
{
    QMessageBox Box(Icon(Type), Caption(Type), Text, QMessageBox::NoButton, Parent);
    Box.setObjectName(QStringLiteral("ScanMessageBox"));
    struct TBtn {
        int Id;
        const char *Caption;
        QMessageBox::ButtonRole Role;
    };
    // Table order matters: the loops below address Cancel, No and OK as indices 3, 2 and 0.
    static const TBtn Known[] = {
        {mbOK, "OK", QMessageBox::AcceptRole},
        {mbYes, "Да", QMessageBox::YesRole},
        {mbNo, "Нет", QMessageBox::NoRole},
        {mbCancel, "Отмена", QMessageBox::RejectRole},
    };
    QPushButton *Made[4] = {};
    for (int I = 0; I < 4; ++I)
        if (Buttons & Known[I].Id)
            Made[I] = Box.addButton(QString::fromUtf8(Known[I].Caption), Known[I].Role);
    // Esc and the close box: Cancel, else No, else OK.
    for (int I : {3, 2, 0})
        if (Made[I]) {
            Box.setEscapeButton(Made[I]);
            break;
        }
    // The default button is the first button made, in the order OK, Yes, No, Cancel; mbYes | mbNo
    // | mbCancel gets Yes as the default and Cancel for Esc.
    for (int I = 0; I < 4; ++I)
        if (Made[I]) {
            Box.setDefaultButton(Made[I]);
            break;
        }
    Box.exec();
    QAbstractButton *Clicked = Box.clickedButton();
    for (int I = 0; I < 4; ++I)
        if (Made[I] && Clicked == Made[I])
            return Known[I].Id;
    // When no made button was clicked, the result falls back to Cancel, then No, then OK,
    // depending on the flags asked for.
    if (Buttons & mbCancel)
        return mbCancel;
    if (Buttons & mbNo)
        return mbNo;
    return mbOK;
}

void ShowScanException(QWidget *Parent, const std::exception &E)
{
    // The project's Exception supplies its own message; any other exception's what() is read as
    // UTF-8.
    const auto *Own = dynamic_cast<const Exception *>(&E);
    const QString Text = Own ? Own->Message() : QString::fromUtf8(E.what());
    // An empty message belongs to a failure that was reported already.
    if (Text.isEmpty())
        return;
    ScanMessageDlg(Parent, Text, TMsgDlgType::Error, mbOK);
}
