#pragma once
#include "index/EntryInfo.h"

class AppModel;

// A click on a row of the Clean, Twins or Old lists: the explorer moves to the entry's folder and selects
// the entry; an entry without a parent (the scanned root) changes nothing. The side tab stays.
void showEntryInFolder(AppModel& model, const EntryInfo& entry);
