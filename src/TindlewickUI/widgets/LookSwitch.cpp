#include "widgets/LookSwitch.h"

#include "core/Style.h"

#include <QApplication>
#include <QWidget>

namespace LookSwitch {

void apply(bool calm) {
    Style::setCalm(calm);
    for (QWidget* top : QApplication::topLevelWidgets()) {
        for (QWidget* w : top->findChildren<QWidget*>()) w->updateGeometry();
        top->update();
        for (QWidget* w : top->findChildren<QWidget*>()) w->update();
    }
}

} // namespace LookSwitch
