/*
 * Registers each card through its StaticClass descriptor, a function-local static built on first
 * call, so no card object is needed.
 */
#include "configurator/cards/repreg.h"
#include "configurator/cards/rceutm.h"
#include "configurator/cards/rkvrlorin6.h"
#include "configurator/cards/rlorin6.h"
#include "model/clsreg.h"

void RegisterCards()
{
    RegisterReportClass(TrepKVR_Lorin612::StaticClass());
    RegisterReportClass(TrepLorin6::StaticClass());
    RegisterReportClass(TrepCEUTM::StaticClass());
}
