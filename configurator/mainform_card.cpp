// The card page: preview and printing of the device cards. The window calls
// these on page entry, from the menu and whenever it closes the
// configuration; the page's own work is added here together with the cards.
#include "configurator/mainform.h"

void TMainForm::PrepareCardPage() {}
void TMainForm::CardTypeChange() {}
void TMainForm::CardZoomChange() {}
void TMainForm::CardPrinterSetupClick() {}
void TMainForm::CardPrintClick() {}
void TMainForm::CloseReport() {}
