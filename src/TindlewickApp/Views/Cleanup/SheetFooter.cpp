/*
 * Stacks a rule above the caller's layout and paints white behind both.
 */
#include "Cleanup/SheetFooter.h"

#include "widgets/HRule.h"

#include <QPainter>
#include <QVBoxLayout>

SheetFooter::SheetFooter(QBoxLayout* contents, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new HRule(this));
    // The rule's height comes out of the top padding, so the contents start 22 below the footer's
    // top edge.
    contents->setContentsMargins(22, 22 - HRule::height, 22, 22);
    layout->addLayout(contents);
}

void SheetFooter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
}
