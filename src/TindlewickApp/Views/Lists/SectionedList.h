#pragma once
#include <QListView>

#include <string>
#include <vector>

class SectionedDelegate;
class SectionedRowsModel;
class SectionedSource;

// The lazy list of the Clean, Twins, Old and History tabs: a list view over a flat table of header and
// item rows; only the rows on screen are painted, each by the source. The header of the section at the top
// stays pinned over the rows, pushed up by the next header as it arrives.
//
// A leading widget (a screen's title and notices) can sit above the first section and scroll with the rows.
// Rows are measured at the list's width: when the width changes, or the leading widget's height does, the
// rows are laid out again and the row at the top stays where it was.
//
// refresh() repaints what is on screen (picks and selection changed: no reset, the scroll position and
// the hover stay). rebuild() reads a new or pruned list and keeps the row that was at the top where it still
// exists.
class SectionedList : public QListView {
    Q_OBJECT
public:
    explicit SectionedList(QWidget* parent = nullptr);
    ~SectionedList() override;

    // The source stays owned by the caller; rebuild() reads it.
    void setSource(SectionedSource* source);
    void rebuild();
    void refresh();
    // Repaints only the rows on screen whose key is among `keys` (row keys: SectionedRowsModel::itemRowKey).
    void refreshKeys(const std::vector<std::string>& keys);

    // A widget placed above the first row, as wide as the list, that scrolls with the rows; its height is
    // its height for that width. The list takes it (into its viewport); nullptr removes the current one.
    void setLeadingWidget(QWidget* leading);
    QWidget* leadingWidget() const { return leading_; }

    // A widget shown centred over the list (it takes no clicks); nullptr removes the current one.
    void setOverlay(QWidget* overlay);
    QWidget* overlay() const { return overlay_; }

    SectionedRowsModel& rows() const { return *rows_; }
    // The section whose header is pinned now, or -1.
    int pinnedSection() const;
    // Where the pinned header is painted, in viewport coordinates (empty when nothing is pinned).
    QRect pinnedRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TopRow {
        std::string key;
        int offset = 0;
        int value = 0;
    };
    // The row at the top and how far it has scrolled out, to find it again after a new layout. The keys are
    // those read at the last rebuild.
    TopRow topRow() const;
    void layOutKeeping(const TopRow& top);
    // Lays the rows out again at the viewport's width, keeping the top row.
    void relayout();
    void placeOverlay();
    void placeLeading();

    SectionedRowsModel* rows_;
    SectionedDelegate* delegate_;
    SectionedSource* source_ = nullptr;
    QWidget* overlay_ = nullptr;
    QWidget* leading_ = nullptr;
    int pressedRow_ = -1;
};
