#pragma once
#include "rules/Classification.h"
#include "widgets/BrutalCard.h"

#include <QStringList>

// Explains a classification on a card of its tint: the tier badge with the rule's name, the reason, where
// the deciding rule matched, and what the rule says about side effects, its command and the applications to
// quit. Every text is plain.
class ClassificationBox : public BrutalCard {
    Q_OBJECT
public:
    explicit ClassificationBox(const Classification& c, QWidget* parent = nullptr);

    // The lines under the badge, in order, as shown.
    static QStringList lines(const Classification& c);

private:
    Classification c_;
};
