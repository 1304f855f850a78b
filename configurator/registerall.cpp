#include "configurator/registerall.h"
#include "configurator/edcache.h"
#include "configurator/edtempl.h"
#include "configurator/ekvrreg.h"
#include "configurator/elorin6reg.h"
#include "configurator/repreg.h"
#include "model/clsreg.h"

void registerAll()
{
    RegisterEditorClass(TfrmClassEditTemplate::StaticClass());
    RegisterModelClasses();
    // Editor forms, then card forms (Form 2, Form 1, Form 3).
    RegisterLorin6Editors();
    RegisterEUEditors();
    RegisterCards();
    EditCache();
}
