/*
 * Sizes and paints the rows of an outcome list straight from a shared vector, which the model's
 * row number indexes without a check. sizeHint and paint both take the card's height from
 * faceHeight, which in turn wraps the detail text at contentWidth. That width has to equal the
 * text box paint works out from the option's rectangle, or wrapped messages would be cut off or
 * leave a gap.
 */
#include "Cleanup/OutcomeRowDelegate.h"

#include "Cleanup/ResultView.h"
#include "Cleanup/SheetCards.h"

#include "core/DisplayName.h"
#include "widgets/Painting.h"
#include "widgets/TabularDigits.h"
#include "widgets/Typeface.h"

#include <QFontMetricsF>
#include <QListView>
#include <QPainter>

#include <cmath>

namespace {

constexpr int rowPad = 8;
constexpr int rowGap = 2;
constexpr double rowShadow = 3;

} // namespace

// The two heights are measured once, so these fonts must stay the ones that faceHeight and paint
// use.
OutcomeRowDelegate::OutcomeRowDelegate(std::shared_ptr<const std::vector<CleanupOutcome>> listed, QListView* view)
    : QStyledItemDelegate(view), listed_(std::move(listed)), view_(view),
      lightHeight_(QFontMetrics(Typeface::light(10)).height()), heavyHeight_(QFontMetrics(Typeface::heavy(11)).height()) {}

int OutcomeRowDelegate::contentWidth() const {
    // In a viewport 400 wide this gives 400 - 44 - 6 - 3 - 16 = 331, the same as the box in paint:
    // a face of 347 less 8 on each side. The floor of 40 keeps the wrapping width positive while
    // the view is very narrow.
    return std::max(view_->viewport()->width() - 2 * sideMargin - trailingExtra - int(rowShadow) - 2 * rowPad, 40);
}

int OutcomeRowDelegate::faceHeight(const CleanupOutcome& outcome) const {
    if (const auto detail = ResultView::rowDetail(outcome))
        return rowPad + lightHeight_ + rowGap + SheetCards::wrappedHeight(Typeface::heavy(11), *detail, contentWidth()) + rowPad;
    // Without a detail, the path and the amount share one line, so the taller font decides.
    return rowPad + std::max(lightHeight_, heavyHeight_) + rowPad;
}

QSize OutcomeRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const std::size_t row = std::size_t(index.row());
    int h = faceHeight((*listed_)[row]);
    h += row == 0 ? listPad : 0;
    // The gap belongs to the row above it: 8 below an ordinary row, 12 + 3 below the last so its
    // shadow is not clipped. A single row gets both the top and the bottom padding.
    h += row + 1 == listed_->size() ? listPad + int(rowShadow) : spacing;
    return QSize(view_->viewport()->width(), h);
}

void OutcomeRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const std::size_t row = std::size_t(index.row());
    const CleanupOutcome& outcome = (*listed_)[row];
    const ResultView::RowKind kind = ResultView::kindOf(outcome);
    const QRectF face(option.rect.left() + sideMargin, option.rect.top() + (row == 0 ? listPad : 0),
                      option.rect.width() - 2 * sideMargin - trailingExtra - rowShadow, faceHeight(outcome));
    QPainter& p = *painter;
    // The view passes the same painter from row to row, so the pen, font and render hint set here
    // must not leak into the next one.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    const Rgb ink = Ink::of(ResultView::rowFill(kind));
    paintBrutalCard(p, face, kind == ResultView::RowKind::failed ? SheetCards::overWhite(ink, 0.6) : ink, 4, 2.5, rowShadow);

    const QRectF box = face.adjusted(rowPad, rowPad, -rowPad, -rowPad);
    const QFont light = Typeface::light(10), heavy = Typeface::heavy(11);
    const QString path = displayName(outcome.path);
    p.setPen(Painting::color(Ink::black()));
    if (const auto detail = ResultView::rowDetail(outcome)) {
        p.setFont(light);
        // The path is held to one line, as faceHeight assumes; eliding the middle keeps both its
        // start and its file name readable.
        p.drawText(QRectF(box.left(), box.top(), box.width(), lightHeight_), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(light).elidedText(path, Qt::ElideMiddle, int(box.width())));
        p.setFont(heavy);
        SheetCards::drawWrapped(
            p, QRectF(box.left(), box.top() + lightHeight_ + rowGap, box.width(), box.height() - lightHeight_ - rowGap), *detail);
    } else {
        // The amounts in digits of equal width, so the column of sizes lines up.
        const QString amount = ResultView::rowAmount(outcome);
        const TabularDigits figures{QFontMetricsF(heavy)};
        // Rounded up, since cutting off the fraction could make the box narrower than its digits.
        const int amountWidth = int(std::ceil(figures.width(amount)));
        p.setFont(heavy);
        figures.drawIn(p, QRectF(box.right() - amountWidth, box.top(), amountWidth, box.height()),
                       Qt::AlignRight | Qt::AlignVCenter, amount);
        // The amount is placed first and the path gets the rest: in a box of 331, an amount 50
        // wide leaves 331 - 50 - 8 = 273.
        const int room = int(box.width()) - amountWidth - 8;
        p.setFont(light);
        p.drawText(QRectF(box.left(), box.top(), room, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(light).elidedText(path, Qt::ElideMiddle, room));
    }
    p.restore();
}
