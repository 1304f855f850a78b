#pragma once
// Registries of element, editor and card classes. A panel family plugs in by
// registering its classes; nothing else names them. A class is described by a
// static descriptor that links to its parent class's descriptor, so
// registering a class brings its ancestors along.
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class TCfgCell;
class TDevice;
class TfrmClassEditTemplate;
class TreportBase;
class QWidget;

// Element class: the class ID, the parent class, and a factory that runs the
// class's Create constructor (none for abstract classes).
struct TCellClass {
    TCellClass(const char *Name, int32_t ClassID, const TCellClass *Parent, std::function<TCfgCell *()> Factory,
               std::function<QString()> DeviceTypeName);

    const char *Name;
    int32_t ClassID;
    const TCellClass *Parent;
    std::function<TCfgCell *()> Factory;
    // Devices only: the family's name for users; empty marks an abstract base.
    std::function<QString()> DeviceTypeName;

    // Whether Ancestor is this class or one of its parents. Asked for every
    // element a lookup passes (CellCast), so it is one look into the chain
    // of parents kept at construction, not a walk up the parents.
    bool InheritsFrom(const TCellClass &Ancestor) const
    {
        if (Ancestor.FDepth > FDepth)
            return false;
        if (Ancestor.FDepth < kKeptDepth)
            return FChain[size_t(Ancestor.FDepth)] == &Ancestor;
        return DeepInheritsFrom(Ancestor);
    }
    bool IsDevice() const;

private:
    // Real class chains are four deep at most.
    static constexpr int32_t kKeptDepth = 8;

    bool DeepInheritsFrom(const TCellClass &Ancestor) const;

    // The root class has depth 0; FChain[d] is the ancestor of depth d (this
    // class at FDepth), for d up to FDepth and below kKeptDepth.
    int32_t FDepth = 0;
    std::array<const TCellClass *, kKeptDepth> FChain{};
};

// Editor form class: CanEdit answers whether it edits a class ID.
struct TEditorClass {
    const char *Name;
    const TEditorClass *Parent;
    std::function<bool(int32_t ID)> CanEdit;
    std::function<TfrmClassEditTemplate *(QWidget *Owner)> Factory;
};

// Card form class: CanAccept answers whether it prints a device.
struct TReportClass {
    const char *Name;
    const TReportClass *Parent;
    std::function<bool(const TDevice *Device)> CanAccept;
    std::function<TreportBase *()> Factory;
    // The card's title in the card page's list.
    QString Caption;
};

// The three registries. The program uses one instance (ClassRegistry());
// tests may make their own.
class TClassRegistry {
public:
    void RegisterCellClass(const TCellClass &Cls);
    const TCellClass *FindClassByID(int32_t ID) const;
    const TCellClass *FindDeviceClassByID(int32_t ID) const;
    void ListDeviceClasses(std::vector<const TCellClass *> &List) const;

    void RegisterEditorClass(const TEditorClass &Cls);
    const TEditorClass *FindEditorClass(int32_t ID) const;

    void RegisterReportClass(const TReportClass &Cls);
    void GetReportsFor(const TDevice *Device, std::vector<const TReportClass *> &List) const;

    const std::vector<const TCellClass *> &CellClasses() const { return FCells; }
    const std::vector<const TEditorClass *> &EditorClasses() const { return FEditors; }
    const std::vector<const TReportClass *> &ReportClasses() const { return FReports; }

private:
    std::vector<const TCellClass *> FCells;
    std::vector<const TEditorClass *> FEditors;
    std::vector<const TReportClass *> FReports;
};

TClassRegistry &ClassRegistry();

// Program-wide shorthands over ClassRegistry().
void RegisterCellClass(const TCellClass &Cls);
const TCellClass *FindClassByID(int32_t ID);
const TCellClass *FindDeviceClassByID(int32_t ID);
void ListDeviceClasses(std::vector<const TCellClass *> &List);
void RegisterEditorClass(const TEditorClass &Cls);
const TEditorClass *FindEditorClass(int32_t ID);
void RegisterReportClass(const TReportClass &Cls);
void GetReportsFor(const TDevice *Device, std::vector<const TReportClass *> &List);

// Registers the element classes of every panel family in their start-up
// order (Lorin6, expansion-unit bases, Lorin6-12, Kavora). Idempotent.
void RegisterModelClasses();
