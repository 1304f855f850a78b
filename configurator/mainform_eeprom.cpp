// The EEPROM page (reading and writing a panel's EEPROM with progress and
// cancel) and the EEPROM view page of the debug mode (the image as a dump,
// its raw export and the configuration rebuilt from it).
//
// The transfer runs in the GUI thread inside EEIOClick; the progress handler
// pumps the event queue so that the cancel button and Esc work. While it runs
// the page-switch lock and the disabled key map keep every other command away
// from the configuration, and the window refuses to close.
#include "configurator/mainform.h"
#include "configurator/editors/edcache.h"
#include "common/savewhole.h"
#include "common/utext.h"
#include "widgets/msgbox.h"
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>
#include <vector>

namespace {
// The device's packed image, EESize bytes.
std::vector<uint8_t> DeviceImage(TDevice &Device)
{
    std::vector<uint8_t> Image(Device.EESize(), 0);
    if (!Image.empty())
        Device.EEGetData(Image.data());
    return Image;
}

QString HexByte(uint8_t B)
{
    return QStringLiteral("%1").arg(unsigned(B), 2, 16, QLatin1Char('0')).toUpper();
}

// The status line on the button-face colour, or red after a failure.
void SetStateColor(QLabel *State, bool Failed)
{
    QPalette P = State->palette();
    P.setColor(QPalette::Window, Failed ? QColor(Qt::red) : State->palette().color(QPalette::Button));
    State->setPalette(P);
}

const TCellClass *ItemClass(const QComboBox *Box, int Index)
{
    if (Index < 0 || Index >= Box->count())
        return nullptr;
    return reinterpret_cast<const TCellClass *>(Box->itemData(Index).value<quintptr>());
}
} // namespace

// ---------------------------------------------------------------------------
// EEPROM page

void TMainForm::SetEEMode(bool Read)
{
    ComPort->setEnabled(true);
    if (Read) {
        EEOpType->setText(U("Чтение EEPROM"));
        DeviceType->setEnabled(true);
        EEIO->setText(U("Начать чтение"));
        EEIO->setProperty("Tag", 0);
    } else {
        EEOpType->setText(U("Запись EEPROM"));
        if (FDevice)
            for (int I = 0; I < DeviceType->count(); ++I)
                if (const TCellClass *C = ItemClass(DeviceType, I); C && C->ClassID == FDevice->ClassID()) {
                    DeviceType->setCurrentIndex(I);
                    break;
                }
        DeviceType->setEnabled(false);
        EEIO->setText(U("Начать запись"));
        EEIO->setProperty("Tag", 1);
    }
    EEIOState->clear();
    SetStateColor(EEIOState, false);
    EEGauge->setValue(0);
    EEOK->hide();
    EEIO->show();
    EECancel->show();
    // Esc is Отмена again once a finished transfer has been left.
    SetCancelButton(pgEEIO, EECancel);
}

void TMainForm::EEIOClick()
{
    const bool Read = EEIO->property("Tag").toInt() == 0;
    const TCellClass *Cls = nullptr;
    if (Read) {
        Cls = ItemClass(DeviceType, DeviceType->currentIndex());
        if (!Cls)
            return;
        if (IsModified() && QuerySaveChanges())
            return;
        CloseDevice();
    } else if (!FDevice) {
        return;
    }

    EEIO->hide();
    EEOK->setText(U("Отмена"));
    EEOK->setDefault(false);
    SetCancelButton(pgEEIO, EEOK);
    EEOK->show();
    EEOK->setFocus();
    ComPort->setEnabled(false);
    DeviceType->setEnabled(false);
    FNavEnabled = false;
    FKeyPreview = false;
    EECancel->hide();

    FCancelIO = false;
    FIOBusy = true;
    const int32_t Port = ComPort->currentIndex() >= 0 ? ComPort->currentIndex() + 1 : 0;
    const TEEProgressEvent OnProgress = [this](TEEProgressKind Kind, int32_t Percent, const QString &Msg, bool &Abort) {
        EEProgress(Kind, Percent, Msg, Abort);
    };
    // A transfer that raises has reported nothing final: the page shows the
    // failure itself, so that it can be left, and the default handler shows
    // the message.
    const auto Raised = [this](const std::exception &E) {
        FIOBusy = false;
        SetStateColor(EEIOState, true);
        EEIOState->setText(ExceptionMessage(E));
        EEOK->setText(QStringLiteral("OK"));
    };
    try {
        if (Read) {
            try {
                FDevice = TDevice::Create(*Cls);
                FDevice->EERead(Port, OnProgress);
            } catch (...) {
                // No configuration stays open without its tree: the new one
                // goes, in the safe order, and none is open.
                CloseDevice();
                throw;
            }
        } else {
            FDevice->EEWrite(Port, OnProgress);
        }
    } catch (const std::exception &E) {
        Raised(E);
        throw;
    } catch (...) {
        FIOBusy = false;
        throw;
    }
    if (Read) {
        try {
            // Also after a failed read: the family's defaults are shown.
            ShowDevice();
        } catch (...) {
            FIOBusy = false;
            throw;
        }
    }
    FIOBusy = false;
}

void TMainForm::EEProgress(TEEProgressKind Kind, int32_t Percent, const QString &Msg, bool &Abort)
{
    Abort = FCancelIO;
    switch (Kind) {
    case TEEProgressKind::Start:
        SetStateColor(EEIOState, false);
        EEIOState->setText(Msg);
        EEGauge->setValue(0);
        break;
    case TEEProgressKind::Progress:
        EEIOState->setText(Msg);
        EEGauge->setValue(qBound(0, Percent, 100));
        break;
    case TEEProgressKind::Done:
        EEIOState->setText(Msg);
        EEOK->setText(QStringLiteral("OK"));
        break;
    case TEEProgressKind::Failed:
        SetStateColor(EEIOState, true);
        EEIOState->setText(Msg);
        EEOK->setText(QStringLiteral("OK"));
        break;
    default: // any other kind changes nothing on the page
        break;
    }
    // A click on EEOK (or Esc) reaches EEOKClick here; the idle validation
    // stays off while FIOBusy is set.
    QCoreApplication::processEvents();
}

void TMainForm::EEOKClick()
{
    if (FIOBusy) {
        FCancelIO = true;
        return;
    }
    FNavEnabled = true;
    FKeyPreview = true;
    SetStateColor(EEIOState, false);
    SetCancelButton(pgEEIO, EECancel);
    SetCurPage(pgMenu);
}

void TMainForm::EECancelClick()
{
    SetCurPage(pgMenu);
}

// ---------------------------------------------------------------------------
// EEPROM view page

void TMainForm::ShowEEPROMDump()
{
    EEDump->clear();
    if (!FDevice)
        return;
    const std::vector<uint8_t> Image = DeviceImage(*FDevice);
    QStringList Lines;
    Lines << QString() << QString() << U("Конфигурация EEPROM прибора ") + FDevice->GetCaption() << QString()
          << QStringLiteral("      00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F");
    // Only full rows of 16 bytes.
    for (size_t Row = 0; Row + 16 <= Image.size(); Row += 16) {
        QString Line = QStringLiteral("%1:").arg(unsigned(Row), 4, 16, QLatin1Char('0')).toUpper();
        for (size_t I = Row; I < Row + 16; ++I)
            Line += QLatin1Char(' ') + HexByte(Image[I]);
        Lines << Line;
    }
    EEDump->setPlainText(Lines.join(QLatin1Char('\n')));
}

void TMainForm::SaveEEPROMAsBin()
{
    if (!FDevice)
        return;
    const QString Failed = U("Ошибка записи ");
    std::vector<uint8_t> Image;
    try {
        // The image as it is now, before the dialog.
        Image = DeviceImage(*FDevice);
    } catch (const std::exception &) {
        MessageDlg(Failed, TMsgDlgType::mtError, mbOK);
        return;
    }
    QFileDialog *D = SaveBinDialog();
    if (!ExecFileDialog(*D) || D->selectedFiles().isEmpty())
        return;
    QString Reason;
    const bool Ok = SaveWhole(D->selectedFiles().constFirst(),
                              QByteArray(reinterpret_cast<const char *>(Image.data()), qsizetype(Image.size())),
                              &Reason);
    // The system's reason tells a full disk from a folder that may not be
    // written to.
    if (!Ok)
        MessageDlg(WithReason(Failed, Reason), TMsgDlgType::mtError, mbOK);
}

void TMainForm::ReloadFromEEPROMImage()
{
    if (!FDevice)
        return;
    const QString Failed = U("Ошибка преобразования");
    std::unique_ptr<TDevice> New;
    try {
        const std::vector<uint8_t> Image = DeviceImage(*FDevice);
        New = TDevice::Create(FDevice->ClassType());
        if (!Image.empty())
            New->EESetData(Image.data());
    } catch (const std::exception &) {
        // The new device goes; the old configuration stays open as it was.
        MessageDlg(Failed, TMsgDlgType::mtError, mbOK);
        return;
    }
    try {
        // The old configuration is closed in the safe order (editors, tree,
        // card) before it is freed; then the new one is shown.
        OpenDevice(std::move(New));
    } catch (const std::exception &) {
        // The old configuration is gone by now; the new one stays open with
        // its tree.
        MessageDlg(Failed, TMsgDlgType::mtError, mbOK);
    }
}
