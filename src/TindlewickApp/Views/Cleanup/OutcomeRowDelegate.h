#pragma once
#include "cleanup/CleanupReport.h"

#include <QStyledItemDelegate>

#include <memory>
#include <vector>

class QListView;

// Paints the outcome list of the cleanup sheet's result page: a red card per failure (path and message), a
// grey card per skipped item (path and "Skipped: <reason>"), a white row per done item (path, and the
// size or "ran"). Row i shows the outcome i of the listed ones. Every text is drawn as plain text.
class OutcomeRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int sideMargin = 22;
    static constexpr int trailingExtra = 6;
    static constexpr int listPad = 12;
    static constexpr int spacing = 8;

    OutcomeRowDelegate(std::shared_ptr<const std::vector<CleanupOutcome>> listed, QListView* view);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int faceHeight(const CleanupOutcome& outcome) const;
    int contentWidth() const;

    std::shared_ptr<const std::vector<CleanupOutcome>> listed_;
    QListView* view_;
    int lightHeight_;
    int heavyHeight_;
};
