/*
 * Construction and setClassification take text, tint and symbol from the same three Looks calls,
 * so a badge's parts stay in step.
 */
#include "widgets/TierBadge.h"

#include "core/Looks.h"

TierBadge::TierBadge(const Classification& c, QWidget* parent)
    : Tag(Looks::badgeText(c), Looks::tint(c), Looks::badgeSymbol(c), parent) {}

void TierBadge::setClassification(const Classification& c) {
    setContent(Looks::badgeText(c), Looks::tint(c), Looks::badgeSymbol(c));
}
