/*
 * Measures and paints the cards of a cleanup plan in a list view. The first rows are the plan's
 * items and the rows after them its blocked items. sizeHint() and paint() both take a card's
 * height from itemHeight() or blockedHeight(), while paintItem() and paintBlocked() place the
 * lines themselves, so a line added to one side must be added to the other. Text is measured for
 * the viewport's width, and badges are drawn through one shared widget and cached as images.
 */
#include "Cleanup/ItemCardDelegate.h"

#include "core/DisplayName.h"
#include "widgets/Symbols.h"
#include "Cleanup/SheetCards.h"

#include "core/FormatBytes.h"
#include "widgets/Painting.h"
#include "widgets/TierBadge.h"
#include "widgets/Typeface.h"
#include "widgets/TabularDigits.h"

#include <QFontDatabase>
#include <QPixmap>
#include <QListView>
#include <QPainter>
#include <QScrollBar>

namespace {

// Inner margin of a card and the space between its lines. The height methods and the paint methods
// both use them.
constexpr int pad = 10;
constexpr int gap = 4;
// Room kept to the right of each card's face, and below the last card, for its shadow.
constexpr double shadow = 4;

QFont codeFont() {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(10);
    return f;
}

// Names, paths and rule names come from the disk: shown as what they are.
QString text(const std::string& s) { return displayName(s); }

} // namespace

ItemCardDelegate::ItemCardDelegate(std::shared_ptr<const CleanupPlan> plan, QListView* view)
    : QStyledItemDelegate(view), plan_(std::move(plan)), view_(view),
      badge_(std::make_unique<TierBadge>(Classification{})) {
    // Every tier's badge has the same height; the lines' heights are fixed by their fonts.
    heavyHeight_ = QFontMetrics(Typeface::heavy(13)).height();
    // Badge, title and amount stand side by side, so the tallest of them sets the height of the
    // head.
    headHeight_ = std::max({badge_->sizeHint().height(), heavyHeight_, QFontMetrics(Typeface::display(18)).height()});
    lightHeight_ = QFontMetrics(Typeface::light(10)).height();
    bodyHeight_ = QFontMetrics(Typeface::body(11)).height();
}

// Defined here because destroying badge_ needs the complete TierBadge type.
ItemCardDelegate::~ItemCardDelegate() = default;

// Trailing slashes are dropped first, but one character is always kept: "/a/b//" gives "b", while
// "/" and "//" give "/". A path without a slash is used whole.
QString ItemCardDelegate::lastComponent(const std::string& path) {
    std::string_view p = path;
    while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
    const auto slash = p.rfind('/');
    if (slash == std::string_view::npos || p.size() == 1) return displayName(p);
    p.remove_prefix(slash + 1);
    return displayName(p);
}

// A matched rule's name takes precedence over the name of the file or folder.
QString ItemCardDelegate::title(const PlannedItem& item) {
    if (item.classification.rule) return text(item.classification.rule->name);
    return lastComponent(item.path);
}

// For reading only: the arguments are joined with single spaces and no quoting, so their
// boundaries cannot be recovered from the text.
QString ItemCardDelegate::commandLine(const CommandSpec& command) {
    QStringList parts;
    for (const auto& arg : command.argv) parts << text(arg);
    return parts.join(QLatin1Char(' '));
}

QPixmap ItemCardDelegate::badgeImage(const Classification& classification, double ratio) const {
    // A handful of distinct badges: each drawn once per look by the kit's own widget.
    badge_->setClassification(classification);
    // The resolved colour, the current black and the pixel ratio belong to the key, so a change of
    // look or screen gives a new image instead of a stale one.
    const QString key = badge_->text() + QLatin1Char('|') + badge_->icon() + QLatin1Char('|') +
                        QString::number(badge_->color().resolve().hex()) + QLatin1Char('|') + QString::number(Ink::black().hex()) +
                        QLatin1Char('|') + QString::number(ratio);
    if (auto it = badges_.find(key); it != badges_.end()) return it->second;
    const QSize size = badge_->sizeHint();
    badge_->resize(size);
    // The image is allocated in device pixels, so a 60 by 20 badge at ratio 2 takes 120 by 40.
    // Setting the ratio lets it be painted in logical units.
    QPixmap image(size * ratio);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    // Without the window-background flag the area around the badge stays transparent.
    badge_->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    badges_.emplace(key, image);
    return image;
}

int ItemCardDelegate::contentWidth() const {
    const int viewport = view_->viewport()->width();
    // Takes off the same margins as paint(), so that text is measured at the width it is drawn in.
    // The minimum of 40 keeps the width positive while the viewport is still tiny.
    return std::max(viewport - 2 * sideMargin - trailingExtra - int(shadow) - 2 * pad, 40);
}

// Follows the order of paintItem(). With a head of 24, a path line of 12, a command line of 14 and
// one warning of 15, the height is 24 + 4 + 12 + 4 + 14 + 4 + 15 + 20 = 97.
int ItemCardDelegate::itemHeight(const PlannedItem& item) const {
    const int width = contentWidth();
    int h = headHeight_ + gap + lightHeight_;
    const QFont body = Typeface::body(11);
    // One line for both cases, since paintItem() draws the command or the note about contents but
    // never both.
    if (item.command || item.contentsOnly) h += gap + bodyHeight_;
    if (item.classification.rule && item.classification.rule->sideEffect)
        h += gap + SheetCards::symbolLineHeight(body, text(*item.classification.rule->sideEffect), width);
    for (const auto& warning : item.warnings) h += gap + SheetCards::symbolLineHeight(body, text(warning), width);
    return h + 2 * pad;
}

// The 3 is the space between name and reason, and must match the one in paintBlocked().
int ItemCardDelegate::blockedHeight(const BlockedItem& item) const {
    return pad + heavyHeight_ + 3 +
           SheetCards::wrappedHeight(Typeface::body(11), text(item.reason), contentWidth()) + pad;
}

// The model must not have more rows than the plan has items and blocked items together, because
// the row indexes these lists directly.
QSize ItemCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const std::size_t row = std::size_t(index.row());
    const std::size_t count = plan_->items.size() + plan_->blocked.size();
    // Blocked rows are counted from the end of the items: with 3 items, row 4 is blocked[1].
    int h = row < plan_->items.size() ? itemHeight(plan_->items[row]) : blockedHeight(plan_->blocked[row - plan_->items.size()]);
    // The list's outer padding is part of the first and last rows; a single row carries both. The
    // other rows have the spacing below them instead.
    h += row == 0 ? listPad : 0;
    h += row + 1 == count ? listPad + int(shadow) : spacing;
    return QSize(view_->viewport()->width(), h);
}

void ItemCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const std::size_t row = std::size_t(index.row());
    const bool isItem = row < plan_->items.size();
    // Computed again because the row's rectangle also includes the list padding or the spacing,
    // which must stay outside the face.
    const int faceHeight = isItem ? itemHeight(plan_->items[row]) : blockedHeight(plan_->blocked[row - plan_->items.size()]);
    // The top padding is skipped on row 0 only, just as sizeHint() added it.
    const QRectF face(option.rect.left() + sideMargin, option.rect.top() + (row == 0 ? listPad : 0),
                      option.rect.width() - 2 * sideMargin - trailingExtra - shadow, faceHeight);
    QPainter& p = *painter;
    // The view uses the same painter for other rows, so the changes to its state are undone at the
    // end.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    if (isItem) {
        paintBrutalCard(p, face, Ink::Name::paper, 4, 3, shadow);
        paintItem(p, face.adjusted(pad, pad, -pad, -pad), plan_->items[row]);
    } else {
        paintBrutalCard(p, face, SheetCards::overWhite(Ink::red(), 0.55), 4, 3, shadow);
        paintBlocked(p, face.adjusted(pad, pad, -pad, -pad), plan_->blocked[row - plan_->items.size()]);
    }
    p.restore();
}

void ItemCardDelegate::paintItem(QPainter& p, const QRectF& box, const PlannedItem& item) const {
    const QColor black = Painting::color(Ink::black());
    const QFont heavy = Typeface::heavy(13), display = Typeface::display(18), light = Typeface::light(10),
                body = Typeface::body(11);
    const int width = int(box.width());

    // The head: badge, title, and the size or "runs a command" on the right.
    const QPixmap badge = badgeImage(item.classification, p.device() ? p.device()->devicePixelRatioF() : 1.0);
    // Back to logical units: 120 by 40 device pixels at ratio 2 are laid out as 60 by 20.
    const QSize badgeSize = (QSizeF(badge.size()) / badge.devicePixelRatio()).toSize();
    const int headHeight = headHeight_;
    p.drawPixmap(QPointF(box.left(), box.top() + (headHeight - badgeSize.height()) / 2.0), badge);
    const QString amount = item.command ? QStringLiteral("runs a command") : formatBytes(item.bytes);
    const TabularDigits figures{QFontMetricsF(display)};
    // The amount is measured first and rounded up because it is never shortened; the title gets
    // the room that is left.
    const int amountWidth = int(std::ceil(figures.width(amount)));
    p.setPen(black);
    p.setFont(display);
    figures.drawIn(p, QRectF(box.right() - amountWidth, box.top(), amountWidth, headHeight), Qt::AlignRight | Qt::AlignVCenter,
                   amount);
    const double titleLeft = box.left() + badgeSize.width() + 8;
    // In a box 400 wide with a badge of 60 and an amount of 80, the title starts at 68 and gets
    // 400 - 80 - 8 - 68 = 244. A very narrow card gives 0 instead of a negative width.
    const double titleWidth = std::max(box.right() - amountWidth - 8 - titleLeft, 0.0);
    p.setFont(heavy);
    p.drawText(QRectF(titleLeft, box.top(), titleWidth, headHeight), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(heavy).elidedText(title(item), Qt::ElideRight, int(titleWidth)));
    double y = box.top() + headHeight + gap;

    // The path, cut in the middle when too long.
    p.setFont(light);
    const int lightHeight = QFontMetrics(light).height();
    p.drawText(QRectF(box.left(), y, width, lightHeight), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(light).elidedText(text(item.path), Qt::ElideMiddle, width));
    y += lightHeight + gap;

    const int bodyHeight = QFontMetrics(body).height();
    if (item.command) {
        // The command line in a monospaced run, then ": " and the summary, on one line.
        const QFont code = codeFont();
        const QRectF icon(box.left(), y + (bodyHeight - SheetCards::symbolSize) / 2.0, SheetCards::symbolSize,
                          SheetCards::symbolSize);
        Symbols::paint(p, QStringLiteral("terminal.fill"), icon, black, QFont::Bold);
        double x = box.left() + SheetCards::symbolSize + SheetCards::symbolGap;
        const int room = int(box.right() - x);
        // The command may take two thirds of the room, so a long one cannot push out the summary:
        // of 300, about 100 remain.
        const QString line = QFontMetrics(code).elidedText(commandLine(*item.command), Qt::ElideRight, room * 2 / 3);
        p.setFont(code);
        p.setPen(black);
        p.drawText(QRectF(x, y, room, bodyHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
        x += QFontMetrics(code).horizontalAdvance(line);
        p.setFont(body);
        p.drawText(QRectF(x, y, box.right() - x, bodyHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(body).elidedText(QStringLiteral(": ") + text(item.command->summary), Qt::ElideRight,
                                                 int(box.right() - x)));
        y += bodyHeight + gap;
    } else if (item.contentsOnly) {
        p.setFont(body);
        p.drawText(QRectF(box.left(), y, width, bodyHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Contents go. The folder itself stays."));
        y += bodyHeight + gap;
    }
    // Captures y by reference, so each call moves the next line down. The height comes from the
    // same function that itemHeight() uses.
    const auto line = [&](const QString& symbol, const QString& words) {
        const int h = SheetCards::symbolLineHeight(body, words, width);
        SheetCards::symbolLine(p, symbol, body, words, QRectF(box.left(), y, width, h));
        y += h + gap;
    };
    if (item.classification.rule && item.classification.rule->sideEffect)
        line(QStringLiteral("exclamationmark.triangle.fill"), text(*item.classification.rule->sideEffect));
    for (const auto& warning : item.warnings) line(QStringLiteral("info.circle.fill"), text(warning));
}

void ItemCardDelegate::paintBlocked(QPainter& p, const QRectF& box, const BlockedItem& item) const {
    const QFont heavy = Typeface::heavy(13);
    const int headHeight = QFontMetrics(heavy).height();
    // Shortened in the middle so that the end of the name, with any extension, stays readable. The
    // width leaves room for the symbol and its gap.
    const QString name = QFontMetrics(heavy).elidedText(lastComponent(item.path), Qt::ElideMiddle,
                                                        int(box.width()) - SheetCards::symbolSize - SheetCards::symbolGap);
    SheetCards::symbolLine(p, QStringLiteral("hand.raised.fill"), heavy, name, QRectF(box.left(), box.top(), box.width(), headHeight));
    const QFont body = Typeface::body(11);
    p.setFont(body);
    p.setPen(Painting::color(Ink::black()));
    // The reason gets the rest of the box, which blockedHeight() sized for the wrapped text.
    SheetCards::drawWrapped(p, QRectF(box.left(), box.top() + headHeight + 3, box.width(), box.height() - headHeight - 3),
                            text(item.reason));
}
