#pragma once
#include "cleanup/CleanupPlan.h"

#include <QStyledItemDelegate>

#include <QPixmap>

#include <map>
#include <memory>

class QListView;
class TierBadge;

// Paints the review list of the cleanup sheet: one card per planned item (tier badge, title, size or "runs a
// command", path, the command or the contents-only note, the side effect, the warnings), then one red card
// per refused item. Rows 0 .. items-1 are items, the rest refused items. Every text is drawn as plain text.
class ItemCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int sideMargin = 22;
    static constexpr int trailingExtra = 6;
    static constexpr int listPad = 8;
    static constexpr int spacing = 12;

    ItemCardDelegate(std::shared_ptr<const CleanupPlan> plan, QListView* view);
    ~ItemCardDelegate() override;

    // The title of an item's card: its rule's name, else the last part of its path.
    static QString title(const PlannedItem& item);
    // The command line: the arguments joined with single spaces.
    static QString commandLine(const CommandSpec& command);
    static QString lastComponent(const std::string& path);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int contentWidth() const;
    QPixmap badgeImage(const Classification& classification, double ratio) const;
    int itemHeight(const PlannedItem& item) const;
    int blockedHeight(const BlockedItem& item) const;
    void paintItem(QPainter& p, const QRectF& face, const PlannedItem& item) const;
    void paintBlocked(QPainter& p, const QRectF& face, const BlockedItem& item) const;

    std::shared_ptr<const CleanupPlan> plan_;
    QListView* view_;
    std::unique_ptr<TierBadge> badge_;
    mutable std::map<QString, QPixmap> badges_;
    int headHeight_ = 0;
    int heavyHeight_ = 0;
    int lightHeight_ = 0;
    int bodyHeight_ = 0;
};
