/*
 * Stacks a fixed-size bar over a centred label and tells listeners when the program shows the
 * pair. Equal stretches above and below keep it in the middle at any height.
 */
#include "Lists/StripedPlaceholder.h"

#include "widgets/StripedBar.h"
#include "widgets/Typeface.h"

#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

StripedPlaceholder::StripedPlaceholder(const QString& text, QSize barSize, QWidget* parent)
    : QWidget(parent), bar_(new StripedBar(this)), label_(new QLabel(text, this)) {
    bar_->setFixedSize(barSize);
    label_->setFont(Typeface::display(20));
    label_->setTextFormat(Qt::PlainText);
    label_->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    layout->addStretch(1);
    layout->addWidget(bar_, 0, Qt::AlignHCenter);
    layout->addWidget(label_, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

QString StripedPlaceholder::text() const { return label_->text(); }

void StripedPlaceholder::setText(const QString& text) { label_->setText(text); }

void StripedPlaceholder::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Restoring a minimised window brings a spontaneous show event, which reaches the base class
    // but is not reported.
    if (!event->spontaneous()) emit shown();
}
