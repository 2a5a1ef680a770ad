/*
 * Builds a cell's text: the UTF-8 label decoded, then separator and size.
 */
#include "Explorer/TreemapCellPlan.h"

QString TreemapCellPlan::text(const std::string& label, const QString& sizeText) const {
    return QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size())) + separator + sizeText;
}
