/*
 * Registers, in a fixed order, the editor template, the model's element classes, the editor forms
 * and the card forms, then calls EditCache.
 */
#include "configurator/registerall.h"
#include "configurator/editors/edcache.h"
#include "configurator/editors/edtempl.h"
#include "configurator/editors/ekvrreg.h"
#include "configurator/editors/elorin6reg.h"
#include "configurator/cards/repreg.h"
#include "model/clsreg.h"

void registerAll()
{
    RegisterEditorClass(TfrmClassEditTemplate::StaticClass());
    RegisterModelClasses();
    // Editor forms, then card forms (Form 2, Form 1, Form 3).
    RegisterLorin6Editors();
    RegisterEUEditors();
    RegisterCards();
    // EditCache runs only after every editor and card registration above.
    EditCache();
}
