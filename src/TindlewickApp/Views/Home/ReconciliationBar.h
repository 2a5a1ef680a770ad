#pragma once
#include "volume/Reconciliation.h"

#include <QWidget>

// The stacked bar of the "Where did the space go?" sheet: seen, not seen, other parts and free, scaled to
// the disk's capacity, outlined, over a hard shadow 5 points right and down.
class ReconciliationBar : public QWidget {
    Q_OBJECT
public:
    explicit ReconciliationBar(Reconciliation reconciliation, QWidget* parent = nullptr);
    static constexpr int barHeight = 38;
    static constexpr int shadowOffset = 5;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Reconciliation reconciliation_;
};
