#pragma once
// The single editor cache: one editor form per editor class, created on
// demand the first time an element of its kind is selected, freed when the
// main window closes the configuration.
#include <cstddef>
#include <cstdint>
#include <vector>

class TfrmClassEditTemplate;

class TClassEditCache {
public:
    TClassEditCache() = default;
    ~TClassEditCache();
    TClassEditCache(const TClassEditCache &) = delete;
    TClassEditCache &operator=(const TClassEditCache &) = delete;

    // The first cached editor whose class edits ClassID, else a new one of
    // the first registered editor class that does; raises when none does.
    TfrmClassEditTemplate *GetEditorFor(int32_t ClassID);
    // Frees every cached editor in creation order (each cancels an edit in
    // progress and gives its panel back first).
    void Clear();
    int32_t Count() const { return int32_t(FList.size()); }
    TfrmClassEditTemplate *Editor(int32_t Index) const { return FList.at(size_t(Index)); }

private:
    std::vector<TfrmClassEditTemplate *> FList;
};

// The one instance; lives until the process ends.
TClassEditCache &EditCache();
