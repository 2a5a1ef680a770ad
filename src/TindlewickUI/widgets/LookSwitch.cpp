/*
 * Stores the new look before touching any window, so the size hints and paints that follow already
 * read it.
 */
#include "widgets/LookSwitch.h"

#include "core/Style.h"

#include <QApplication>
#include <QWidget>

namespace LookSwitch {

void apply(bool calm) {
    Style::setCalm(calm);
    for (QWidget* top : QApplication::topLevelWidgets()) {
        top->update();
        for (QWidget* w : top->findChildren<QWidget*>()) {
            w->updateGeometry();
            w->update();
        }
    }
}

} // namespace LookSwitch
