/*
 * Shows the current folder's entries as a sortable list under a band of column titles. The model's
 * children pass through sort_ into rows_, which the delegate paints; a header click or a change of
 * the children runs that path again through resort(). In the other direction, a click or key move
 * selects the entry in the model, and a double click or Return goes through open() to navigate.
 * alignHeader() keeps the titles over the columns by asking the delegate for the same geometry the
 * rows use.
 */
#include "Explorer/ChildrenList.h"

#include "Explorer/ChildRowDelegate.h"
#include "Explorer/EntryListView.h"
#include "Explorer/EntryRowsModel.h"
#include "Model/AppModel.h"
#include "widgets/RowBackground.h"
#include "Explorer/SortHeader.h"
#include "core/Ink.h"
#include "widgets/Painting.h"
#include "widgets/Typeface.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The black band behind the column titles.
class HeaderBand : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Painting::color(Ink::black()));
    }
};

// Return on a folder row opens it.
class ReturnOpens : public QObject {
public:
    ReturnOpens(QListView* list, std::function<void(const QModelIndex&)> open)
        : QObject(list), list_(list), open_(std::move(open)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
        if (list_->currentIndex().isValid()) open_(list_->currentIndex());
        // Return is consumed even when no row is current, so the view never acts on it itself;
        // open() decides whether the row is a folder.
        return true;
    }

private:
    QListView* list_;
    std::function<void(const QModelIndex&)> open_;
};

} // namespace

ChildrenList::ChildrenList(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* band = new HeaderBand(this);
    auto* header = new QHBoxLayout(band);
    headerRow_ = header;
    const QMarginsF pad = RowBackground::padding;
    header->setContentsMargins(int(pad.left()), int(pad.top()), int(pad.right()), int(pad.bottom()));
    header->setSpacing(ChildRowDelegate::spacing);
    // 44 covers the dot (14), the gap (8) and the kind tile (22), which have no title.
    header->addSpacing(44);
    const struct {
        const char* title;
        SortKey key;
        std::optional<int> width;
    } columns[] = {{"Name", SortKey::name, std::nullopt},
                   {"Size", SortKey::size, ChildRowDelegate::sizeWidth},
                   {"Items", SortKey::items, ChildRowDelegate::itemsWidth},
                   {"Modified", SortKey::modified, ChildRowDelegate::modifiedWidth}};
    for (const auto& c : columns) {
        auto* h = new SortHeader(QString::fromLatin1(c.title), c.key, sort_, c.width, band);
        connect(h, &SortHeader::sortChanged, this, [this] {
            for (SortHeader* other : headers_) other->update();
            resort();
        });
        headers_.push_back(h);
        // Only Name, the column without a fixed width, stretches, as the name cell does in the
        // rows.
        header->addWidget(h, c.width ? 0 : 1);
    }
    layout->addWidget(band);

    rows_ = new EntryRowsModel(this);
    list_ = new EntryListView(this);
    list_->setModel(rows_);
    list_->setItemDelegate(new ChildRowDelegate(model_, *rows_, list_));
    list_->installEventFilter(new ReturnOpens(list_, [this](const QModelIndex& i) { open(i); }));
    layout->addWidget(list_, 1);
    // The viewport is watched rather than this widget, because a scroll bar coming or going
    // changes the rows' width without resizing the list.
    list_->viewport()->installEventFilter(this);
    notShown_ = new QLabel(this);
    notShown_->setTextFormat(Qt::PlainText);
    notShown_->setFont(Typeface::heavy(12));
    const QMarginsF rowPad = RowBackground::padding;
    notShown_->setContentsMargins(int(rowPad.left()) + 44, 6, int(rowPad.right()), 6);
    layout->addWidget(notShown_);

    // A click, or a move of the current row by the keys, selects the entry as the index holds it now.
    connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& i) {
        if (i.isValid()) model_.select(rows_->at(i.row()).id);
    });
    // Pressing the row that is already current emits no currentChanged, so the press has to select
    // as well.
    connect(list_, &QAbstractItemView::pressed, this, [this](const QModelIndex& i) {
        if (i.isValid()) model_.select(rows_->at(i.row()).id);
    });
    connect(list_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) { open(i); });

    connect(&model_, &AppModel::changed, this, [this](AppState::Field f) {
        switch (f) {
        case AppState::Field::children: resort(); break;
        case AppState::Field::childrenNotShown: showNotShown(); break;
        // These fields alter only how rows look, and the delegate reads them while painting, so
        // the rows need no rebuild.
        case AppState::Field::selected:
        case AppState::Field::tiers:
        case AppState::Field::calm: list_->viewport()->update(); break;
        default: break;
        }
    });
    // The signal reports later changes only, so the state the model already holds is loaded once
    // here.
    resort();
    showNotShown();
}

// In an English locale, 1 gives "and 1 smaller item" and 1234 gives "and 1,234 smaller items".
// Zero or less gives an empty text, which makes showNotShown() hide the label.
QString ChildrenList::notShownText(int64_t notShown) {
    if (notShown <= 0) return {};
    return QStringLiteral("and ") + QLocale().toString(qlonglong(notShown)) + (notShown == 1 ? " smaller item" : " smaller items");
}

void ChildrenList::showNotShown() {
    const QString text = notShownText(model_.state().childrenNotShown);
    notShown_->setText(text);
    notShown_->setVisible(!text.isEmpty());
}

bool ChildrenList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_->viewport() && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        alignHeader();
    return QWidget::eventFilter(watched, event);
}

void ChildrenList::alignHeader() {
    const QWidget* rows = list_->viewport();
    // The header shows the columns the rows keep at this width.
    const auto g = ChildRowDelegate::geometry(QRectF(0, 0, rows->width(), ChildRowDelegate::rowHeight));
    for (SortHeader* h : headers_) {
        const bool shown = h->key() == SortKey::size    ? !g.size.isEmpty()
                           : h->key() == SortKey::items ? !g.items.isEmpty()
                           : h->key() == SortKey::modified ? !g.modified.isEmpty()
                                                           : true;
        // isVisibleTo() ignores whether the list itself is on screen yet; isVisible() would be
        // false for each title until then, and the comparison would mislead.
        if (h->isVisibleTo(this) != shown) h->setVisible(shown);
    }
    // Whatever the list has to the right of its rows is added to the band's right margin. With a
    // list 400 wide and a viewport 386 wide at x 0, the margin grows by 14, so the titles end
    // where the columns do.
    const int beyondRows = std::max(0, list_->width() - (rows->x() + rows->width()));
    QMargins m = headerRow_->contentsMargins();
    const int right = int(RowBackground::padding.right()) + beyondRows;
    if (m.right() == right) return;
    m.setRight(right);
    headerRow_->setContentsMargins(m);
}

// Null when no header has the key.
SortHeader* ChildrenList::header(SortKey key) const {
    for (SortHeader* h : headers_)
        if (h->key() == key) return h;
    return nullptr;
}

void ChildrenList::resort() {
    rows_->setRows(sort_.sorted(model_.state().children));
}

void ChildrenList::open(const QModelIndex& index) {
    if (!index.isValid()) return;
    const EntryInfo& e = rows_->at(index.row());
    // Files and links are ignored here, so the callers need not check the kind.
    if (e.kind != EntryKind::directory) return;
    // Navigation replaces the rows: leave the view's own event handling first.
    QPointer<AppModel> model(&model_);
    // The id is copied because e refers to a row that may be gone when the queued call runs.
    // Having this as the context drops the call if the list is destroyed first, and the QPointer
    // covers the model being destroyed.
    const int64_t id = e.id;
    QMetaObject::invokeMethod(
        this, [model, id] { if (model) model->navigateTo(id); }, Qt::QueuedConnection);
}
