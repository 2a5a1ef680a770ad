/*
 * Joins a cell's decoded name and its size with the plan's separator.
 */
#include "Explorer/Treemap/TreemapCellPlan.h"

#include "core/DisplayName.h"

QString TreemapCellPlan::text(const std::string& label, const QString& sizeText) const {
    return displayName(label) + separator + sizeText;
}
