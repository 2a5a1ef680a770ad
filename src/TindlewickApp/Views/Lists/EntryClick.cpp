/*
 * Moves the explorer to an entry's folder, then selects the entry there.
 */
#include "Lists/EntryClick.h"

#include "Model/AppModel.h"

void showEntryInFolder(AppModel& model, const EntryInfo& entry) {
    if (!entry.parentID) return;
    // Copied before navigating, so `entry` is not read again once the model has moved.
    const int64_t id = entry.id;
    model.navigateTo(*entry.parentID);
    model.select(id);
}
