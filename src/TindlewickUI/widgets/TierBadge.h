#pragma once
#include "widgets/Tag.h"

#include "rules/Classification.h"

// The safety badge of a classification: a Tag with its badge text, tint and symbol (a mint "Safe" with a
// check-mark circle, a lilac "Left alone" with a minus circle, ...).
class TierBadge : public Tag {
    Q_OBJECT
public:
    explicit TierBadge(const Classification& classification, QWidget* parent = nullptr);
    void setClassification(const Classification& classification);
};
