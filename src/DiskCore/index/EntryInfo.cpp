/*
 * Works out the display category afresh on each call from the entry's own fields.
 */
#include "index/EntryInfo.h"


FileCategory EntryInfo::category() const { return FileCategory::of(name, kind, isPackage); }
