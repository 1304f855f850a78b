/*
 * Registers the element classes of all four model families with one call, one family after
 * another.
 */
#include "model/clsreg.h"
#include "model/deveu.h"
#include "model/kvr.h"
#include "model/lorin6.h"
#include "model/lorin612.h"

void RegisterModelClasses()
{
    RegisterLorin6Classes();
    RegisterCustomEUClasses();
    RegisterLorin612Classes();
    RegisterKVRClasses();
}
