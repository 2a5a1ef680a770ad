#include "Explorer/SearchResults.h"

#include "Explorer/EntryListView.h"
#include "Explorer/EntryRowsModel.h"
#include "Explorer/HitRowDelegate.h"
#include "Model/AppModel.h"
#include "Explorer/NoMatchesSticker.h"

#include <QKeyEvent>
#include <QPointer>
#include <QVBoxLayout>

SearchResults::SearchResults(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rows_ = new EntryRowsModel(this);
    list_ = new EntryListView(this);
    list_->setModel(rows_);
    list_->setItemDelegate(new HitRowDelegate(model_, *rows_, list_));
    layout->addWidget(list_);
    sticker_ = new NoMatchesSticker(this);

    connect(list_, &QAbstractItemView::pressed, this, [this](const QModelIndex& i) {
        if (i.isValid()) model_.select(rows_->at(i.row()).id);
    });
    connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& i) {
        if (i.isValid()) model_.select(rows_->at(i.row()).id);
    });
    connect(list_, &QAbstractItemView::doubleClicked, this, &SearchResults::open);
    // Return opens the hit chosen with the arrow keys, as a double click does.
    list_->installEventFilter(this);
    connect(&model_, &AppModel::changed, this, [this](AppState::Field f) {
        if (f == AppState::Field::searchHits) showHits();
        else if (f == AppState::Field::searchText || f == AppState::Field::searchKind ||
                 f == AppState::Field::minSizeMB)
            // The model asks for the search right after announcing what changed: look once it has.
            QMetaObject::invokeMethod(this, &SearchResults::showProgress, Qt::QueuedConnection);
        else if (f == AppState::Field::selected || f == AppState::Field::calm) list_->viewport()->update();
    });
    showHits();
    // Made as the search's text is announced, before the model asks for the search: look again then.
    QMetaObject::invokeMethod(this, &SearchResults::showProgress, Qt::QueuedConnection);
}

void SearchResults::open(const QModelIndex& i) {
    if (!i.isValid()) return;
    // Ending the search makes the host replace this view: act after this handler, and touch nothing of
    // the view once the model changes.
    QPointer<AppModel> model(&model_);
    const EntryInfo hit = rows_->at(i.row());
    QMetaObject::invokeMethod(
        &model_,
        [model, hit] {
            if (!model) return;
            model->setSearchText(std::string());
            model->setMinSizeMB(0);
            if (!hit.parentID) return;
            model->navigateTo(*hit.parentID);
            model->select(hit.id); // the entry as the index holds it now; none when it has gone
        },
        Qt::QueuedConnection);
}

bool SearchResults::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            open(list_->currentIndex());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool SearchResults::showsNoMatches() const { return !sticker_->isHidden() && !sticker_->searching(); }
bool SearchResults::showsSearching() const { return !sticker_->isHidden() && sticker_->searching(); }

void SearchResults::showHits() {
    std::vector<EntryInfo> entries;
    std::vector<std::string> paths;
    for (const SearchHit& hit : model_.state().searchHits) {
        entries.push_back(hit.entry);
        paths.push_back(hit.path);
    }
    rows_->setRows(std::move(entries), std::move(paths));
    showProgress();
}

void SearchResults::showProgress() {
    // While a search runs, it says so over the hits it replaces; "No matches" only once they came back empty.
    const bool pending = model_.searchPending();
    sticker_->setSearching(pending);
    sticker_->setVisible(pending || rows_->rowCount() == 0);
    placeSticker();
}

void SearchResults::placeSticker() {
    const QSize s = sticker_->sizeHint();
    sticker_->setGeometry((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(), s.height());
    sticker_->raise();
}

void SearchResults::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeSticker();
}
