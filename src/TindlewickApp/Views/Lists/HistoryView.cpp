#include "Lists/HistoryView.h"

#include "Lists/HistoryBanner.h"
#include "Lists/HistoryRowsSource.h"
#include "Lists/HistoryTexts.h"
#include "Model/AppModel.h"
#include "Lists/SectionedList.h"
#include "widgets/StripedBar.h"
#include "widgets/Typeface.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

HistoryView::HistoryView(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model),
      source_(std::make_unique<HistoryRowsSource>(model, [this](const Uuid& id) { emit undoRequested(id); })),
      title_(new QLabel(QStringLiteral("History"))), banner_(new HistoryBanner), running_(new QWidget),
      damaged_(new QLabel),
      empty_(new QLabel), list_(new SectionedList) {
    title_->setFont(Typeface::display(26));
    empty_->setText(QStringLiteral("Nothing cleaned yet. Cleanups show up here, and you can undo them while the items "
                                   "are still in the Trash."));
    for (QLabel* l : {damaged_, empty_}) {
        l->setFont(Typeface::body(12));
        l->setWordWrap(true);
    }
    for (QLabel* l : {title_, damaged_, empty_}) l->setTextFormat(Qt::PlainText);

    // While an undo runs: the cleanup's striped bar and what it does, as the review sheet shows a run.
    auto* runningRow = new QHBoxLayout(running_);
    runningRow->setContentsMargins(0, 0, 0, 0);
    runningRow->setSpacing(10);
    auto* bar = new StripedBar;
    bar->setFixedSize(90, 16);
    runningRow->addWidget(bar);
    auto* runningText = new QLabel(QStringLiteral("Putting items back…"));
    runningText->setTextFormat(Qt::PlainText);
    runningText->setFont(Typeface::heavy(12));
    runningRow->addWidget(runningText, 1);
    running_->setVisible(false);

    // The title, the banner, the damaged-lines note and the empty-state text lead the cards and scroll with them.
    auto* leading = new QWidget;
    auto* top = new QVBoxLayout(leading);
    top->setContentsMargins(16, 16, 16, 12);
    top->setSpacing(12);
    top->addWidget(title_);
    top->addWidget(banner_);
    top->addWidget(running_);
    top->addWidget(damaged_);
    top->addWidget(empty_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(list_, 1);
    list_->setLeadingWidget(leading);
    list_->setSource(source_.get());

    shownTrash_ = model_.state().trashBytes;
    connect(this, &HistoryView::undoRequested, &model_, [this](const Uuid& id) { model_.undoBatch(id); });
    connect(&model_, &AppModel::changed, this, [this](AppState::Field f) {
        // A card being put back shows so, without its Undo, and grows or shrinks with its status.
        if (f == AppState::Field::history || f == AppState::Field::undoing) list_->rebuild();
        // What is still in the Trash changed (emptied here or elsewhere): the Undo offers follow, as the
        // top bar's pill does.
        if (f == AppState::Field::trashBytes && isVisible() && model_.state().trashBytes != shownTrash_) {
            shownTrash_ = model_.state().trashBytes;
            model_.loadHistory();
        }
        if (f == AppState::Field::history || f == AppState::Field::historyMessage ||
            f == AppState::Field::historyDamagedLines || f == AppState::Field::undoing)
            sync();
    });
    sync();
}

HistoryView::~HistoryView() { list_->setSource(nullptr); }

void HistoryView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return;
    model_.setHistoryMessage(std::nullopt);
    model_.loadHistory();
}

void HistoryView::sync() {
    const AppState& s = model_.state();
    banner_->setVisible(s.historyMessage.has_value());
    if (s.historyMessage) banner_->setText(QString::fromStdString(*s.historyMessage));
    const bool undoing = std::any_of(s.history.begin(), s.history.end(),
                                     [&](const HistoryBatch& b) { return s.undoing.contains(b.id); });
    running_->setVisible(undoing);
    damaged_->setVisible(s.historyDamagedLines > 0);
    if (s.historyDamagedLines > 0) damaged_->setText(HistoryTexts::damagedLines(s.historyDamagedLines));
    empty_->setVisible(s.history.empty());
}
