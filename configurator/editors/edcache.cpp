#include "configurator/editors/edcache.h"
#include "common/exceptions.h"
#include "configurator/editors/edtempl.h"
#include "model/clsreg.h"
#include <exception>

TClassEditCache::~TClassEditCache()
{
    Clear();
}

TfrmClassEditTemplate *TClassEditCache::GetEditorFor(int32_t ClassID)
{
    for (TfrmClassEditTemplate *E : FList) {
        const TEditorClass &C = E->EditorClass();
        if (C.CanEdit && C.CanEdit(ClassID))
            return E;
    }
    const TEditorClass *Cls = FindEditorClass(ClassID);
    if (!Cls || !Cls->Factory)
        throw Exception(QStringLiteral("TClassEditCache.GetEditorFor: No editor for class"));
    // Owned by the application (no parent); the cache frees it.
    TfrmClassEditTemplate *E = Cls->Factory(nullptr);
    FList.push_back(E);
    return E;
}

void TClassEditCache::Clear()
{
    // Taken out first, so that a form's destruction that reaches back into
    // the cache finds it empty.
    std::vector<TfrmClassEditTemplate *> List;
    List.swap(FList);
    // Every form is freed even when one fails to give its edit up; the
    // first failure is passed on afterwards.
    std::exception_ptr First;
    for (TfrmClassEditTemplate *E : List) {
        try {
            E->FormDestroy();
        } catch (...) {
            if (!First)
                First = std::current_exception();
        }
        delete E;
    }
    if (First)
        std::rethrow_exception(First);
}

TClassEditCache &EditCache()
{
    // Never destroyed: it must outlive every window, and the main window
    // empties it when it closes the configuration.
    static TClassEditCache *Cache = new TClassEditCache;
    return *Cache;
}
