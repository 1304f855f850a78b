// The EEPROM page (reading and writing a panel's EEPROM with progress and
// cancel) and the EEPROM view page of the debug mode. The window calls these
// on page entry, from the menu and from the key map; the pages' own work is
// added here together with the transfer page.
#include "configurator/mainform.h"

void TMainForm::SetEEMode(bool) {}
void TMainForm::EEIOClick() {}
void TMainForm::EEProgress(uint8_t, int32_t, const QString &, bool &Abort)
{
    Abort = FCancelIO;
}
void TMainForm::EEOKClick() {}
void TMainForm::EECancelClick() {}
void TMainForm::ShowEEPROMDump() {}
void TMainForm::SaveEEPROMAsBin() {}
void TMainForm::ReloadFromEEPROMImage() {}
