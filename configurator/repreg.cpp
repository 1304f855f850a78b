/*
 * Registers the three report classes with RegisterReportClass, one call each, in the order listed.
 */
#include "configurator/repreg.h"
#include "configurator/rceutm.h"
#include "configurator/rkvrlorin6.h"
#include "configurator/rlorin6.h"
#include "model/clsreg.h"

void RegisterCards()
{
    RegisterReportClass(TrepKVR_Lorin612::StaticClass());
    RegisterReportClass(TrepLorin6::StaticClass());
    RegisterReportClass(TrepCEUTM::StaticClass());
}
