/*
 * Keeps the registries of element, editor and card class descriptors as vectors of pointers,
 * filled by the Register calls and searched in registration order. Registering a class walks up
 * its Parent links and adds each ancestor not listed yet. Only pointers are kept, so descriptors
 * must outlive the registry. Element descriptors store their ancestor chain when they are
 * constructed, which lets InheritsFrom answer with one array look. The free functions at the end
 * forward to the one ClassRegistry() instance.
 */
#include "model/clsreg.h"
#include "common/exceptions.h"
#include "model/devlib.h"
#include <algorithm>
#include <utility>

// Depth is one more than the parent's. For example, a child of a root gets FDepth 1, FChain[0] is
// the root and FChain[1] is the child.
TCellClass::TCellClass(const char *Name, int32_t ClassID, const TCellClass *Parent,
                       std::function<TCfgCell *()> Factory, std::function<QString()> DeviceTypeName)
    : Name(Name), ClassID(ClassID), Parent(Parent), Factory(std::move(Factory)),
      DeviceTypeName(std::move(DeviceTypeName)), FDepth(Parent ? Parent->FDepth + 1 : 0)
{
    // The parent's descriptor is made first (it is named in this one's
    // initialiser), so its chain is complete.
    if (Parent)
        FChain = Parent->FChain;
    // A class at depth kKeptDepth or more is not stored in any chain, so InheritsFrom falls back
    // to DeepInheritsFrom for such ancestors.
    if (FDepth < kKeptDepth)
        FChain[size_t(FDepth)] = this;
}

bool TCellClass::DeepInheritsFrom(const TCellClass &Ancestor) const
{
    // Plain walk up the parents, reached only for ancestors that are too deep for FChain.
    for (const TCellClass *C = this; C; C = C->Parent)
        if (C == &Ancestor)
            return true;
    return false;
}

bool TCellClass::IsDevice() const
{
    // Device classes are TDevice's own descriptor and every descriptor below it.
    return InheritsFrom(TDevice::StaticClass());
}

namespace {
template <typename T>
bool Contains(const std::vector<const T *> &L, const T *C)
{
    return std::find(L.begin(), L.end(), C) != L.end();
}
} // namespace

void TClassRegistry::RegisterCellClass(const TCellClass &Cls)
{
    // Each class enters before its parent; the walk ends at a registered
    // class or at the root.
    for (const TCellClass *C = &Cls; C && !Contains(FCells, C); C = C->Parent) {
        // A different descriptor that reuses a taken ID throws. Classes already added in this walk
        // stay registered.
        if (FindClassByID(C->ClassID))
            throw Exception(QStringLiteral("Duplicate class"));
        FCells.push_back(C);
    }
}

const TCellClass *TClassRegistry::FindClassByID(int32_t ID) const
{
    // Linear scan, so the first registered match wins.
    for (const TCellClass *C : FCells)
        if (C->ClassID == ID)
            return C;
    return nullptr;
}

const TCellClass *TClassRegistry::FindDeviceClassByID(int32_t ID) const
{
    for (const TCellClass *C : FCells)
        if (C->IsDevice() && C->ClassID == ID)
            return C;
    return nullptr;
}

void TClassRegistry::ListDeviceClasses(std::vector<const TCellClass *> &List) const
{
    List.clear();
    // Class ID 2 is left out, and so is every class whose DeviceTypeName is missing or empty
    // (abstract bases).
    for (const TCellClass *C : FCells)
        if (C->IsDevice() && C->ClassID != 2 && C->DeviceTypeName && !C->DeviceTypeName().isEmpty())
            List.push_back(C);
}

void TClassRegistry::RegisterEditorClass(const TEditorClass &Cls)
{
    // Unlike element classes, editor and report classes are not checked for duplicates beyond
    // pointer identity.
    for (const TEditorClass *C = &Cls; C && !Contains(FEditors, C); C = C->Parent)
        FEditors.push_back(C);
}

const TEditorClass *TClassRegistry::FindEditorClass(int32_t ID) const
{
    // Entries without CanEdit are skipped. The first one accepting ID wins.
    for (const TEditorClass *C : FEditors)
        if (C->CanEdit && C->CanEdit(ID))
            return C;
    return nullptr;
}

void TClassRegistry::RegisterReportClass(const TReportClass &Cls)
{
    for (const TReportClass *C = &Cls; C && !Contains(FReports, C); C = C->Parent)
        FReports.push_back(C);
}

void TClassRegistry::GetReportsFor(const TDevice *Device, std::vector<const TReportClass *> &List) const
{
    List.clear();
    for (const TReportClass *C : FReports)
        if (C->CanAccept && C->CanAccept(Device))
            List.push_back(C);
}

TClassRegistry &ClassRegistry()
{
    // Created on first use, so registration may start from any static initialiser that calls this.
    static TClassRegistry Registry;
    return Registry;
}

void RegisterCellClass(const TCellClass &Cls) { ClassRegistry().RegisterCellClass(Cls); }
const TCellClass *FindClassByID(int32_t ID) { return ClassRegistry().FindClassByID(ID); }
const TCellClass *FindDeviceClassByID(int32_t ID) { return ClassRegistry().FindDeviceClassByID(ID); }
void ListDeviceClasses(std::vector<const TCellClass *> &List) { ClassRegistry().ListDeviceClasses(List); }
void RegisterEditorClass(const TEditorClass &Cls) { ClassRegistry().RegisterEditorClass(Cls); }
const TEditorClass *FindEditorClass(int32_t ID) { return ClassRegistry().FindEditorClass(ID); }
void RegisterReportClass(const TReportClass &Cls) { ClassRegistry().RegisterReportClass(Cls); }
void GetReportsFor(const TDevice *Device, std::vector<const TReportClass *> &List)
{
    ClassRegistry().GetReportsFor(Device, List);
}
