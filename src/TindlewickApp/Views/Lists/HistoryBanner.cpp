/*
 * Lays a word-wrapped label over a card painted by the widget itself. The layout's margins and the
 * painted face reserve the same strip at the right and bottom for the shadow, so the two must
 * change together.
 */
#include "Lists/HistoryBanner.h"

#include "core/Ink.h"
#include "widgets/Painting.h"
#include "widgets/Typeface.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {
constexpr int kBannerShadow = 3;
constexpr int kBannerOuter = 3;

// Mint at 60 % over the card's white layer.
Rgb paleMint() {
    const Rgb mint = Ink::mint();
    // Integer mix of six parts colour and four parts white; the added 5 rounds to nearest. A
    // channel of 0 gives 1025 / 10 = 102, and 255 stays 255.
    const auto mix = [](uint8_t c) { return static_cast<uint8_t>((6 * c + 4 * 255 + 5) / 10); };
    return Rgb{mix(mint.r), mix(mint.g), mix(mint.b)};
}
} // namespace

HistoryBanner::HistoryBanner(QWidget* parent) : QWidget(parent), label_(new QLabel(this)) {
    label_->setFont(Typeface::heavy(12));
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    auto* layout = new QHBoxLayout(this);
    // 10 + 3 + 3 = 16 at the right and bottom, of which 6 lie outside the face.
    layout->setContentsMargins(10, 10, 10 + kBannerShadow + kBannerOuter, 10 + kBannerShadow + kBannerOuter);
    layout->addWidget(label_, 1);
}

void HistoryBanner::setText(const QString& text) { label_->setText(text); }

QString HistoryBanner::text() const { return label_->text(); }

void HistoryBanner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    paintBrutalCard(p, QRectF(0, 0, width() - kBannerShadow - kBannerOuter, height() - kBannerShadow - kBannerOuter), paleMint(), 8, 2.5, kBannerShadow);
}
