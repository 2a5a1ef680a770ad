/*
 * Shows what the pointer is over in the treemap, with a size tag beside it and the tone legend
 * below. setHover picks the full text and replaces the tag when the size text differs; showText
 * then fits the text to the label. The full text is kept apart from the elided one, so a wider
 * strip can show more of it again.
 */
#include "Explorer/StatusStrip.h"

#include "Explorer/ToneLegend.h"
#include "core/FormatBytes.h"
#include "core/Ink.h"
#include "widgets/Painting.h"
#include "widgets/Tag.h"
#include "widgets/Typeface.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

StatusStrip::StatusStrip(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 9, 12, 9);
    column->setSpacing(8);
    row_ = new QHBoxLayout;
    row_->setSpacing(10);
    label_ = new QLabel(this);
    // A path that happens to contain markup is shown literally.
    label_->setTextFormat(Qt::PlainText);
    label_->setFont(Typeface::body(12));
    label_->setMinimumWidth(1);
    // Ignoring the text's own width keeps a long path from widening the strip.
    label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row_->addWidget(label_, 1);
    column->addLayout(row_);
    legend_ = new ToneLegend(this);
    column->addWidget(legend_);
    // One height whether a size tag shows or not: hovering must never resize the treemap above.
    const int rowHeight = std::max(Tag(QStringLiteral("0")).sizeHint().height(), label_->sizeHint().height());
    label_->setFixedHeight(rowHeight);
    // Repeats the column's margins of 9 and spacing of 8; change them together.
    setFixedHeight(9 + rowHeight + 8 + legend_->sizeHint().height() + 9);
    setHover(std::nullopt, QString());
}

QString StatusStrip::sizeText() const { return tag_ ? tag_->text() : QString(); }

void StatusStrip::setHover(const std::optional<TreemapCell>& cell, const QString& path) {
    // No cell gives the hint, a cell with an entry its path, and a cell without an entry the
    // remainder text.
    text_ = !cell ? QString::fromLatin1(hint) : cell->entry ? path : QString::fromLatin1(remainderText);
    const QString size = cell ? formatBytes(cell->bytes) : QString();
    // Moving between cells with the same size text keeps the existing tag.
    if (sizeText() != size) {
        delete tag_;
        tag_ = nullptr;
        if (cell) {
            tag_ = new Tag(size, Ink::Name::hover, QString(), this);
            row_->addWidget(tag_, 0);
        }
    }
    showText();
}

void StatusStrip::showText() {
    const QFontMetricsF fm(label_->font());
    label_->setText(fm.elidedText(text_, Qt::ElideMiddle, std::max(0, label_->width())));
}

void StatusStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    showText();
}

void StatusStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Painting::color(Ink::hover()));
}
