#include "Lists/HistoryView.h"

#include "Lists/HistoryBanner.h"
#include "Lists/HistoryRowsSource.h"
#include "Lists/HistoryTexts.h"
#include "Model/AppModel.h"
#include "Lists/SectionedList.h"
#include "widgets/Typeface.h"

#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

HistoryView::HistoryView(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model),
      source_(std::make_unique<HistoryRowsSource>(model, [this](const Uuid& id) { emit undoRequested(id); })),
      title_(new QLabel(QStringLiteral("History"))), banner_(new HistoryBanner), damaged_(new QLabel),
      empty_(new QLabel), list_(new SectionedList) {
    title_->setFont(Typeface::display(26));
    empty_->setText(QStringLiteral("Nothing cleaned yet. Cleanups show up here, and you can undo them while the items "
                                   "are still in the Trash."));
    for (QLabel* l : {damaged_, empty_}) {
        l->setFont(Typeface::body(12));
        l->setWordWrap(true);
    }
    for (QLabel* l : {title_, damaged_, empty_}) l->setTextFormat(Qt::PlainText);

    // The title, the banner, the damaged-lines note and the empty-state text lead the cards and scroll with them.
    auto* leading = new QWidget;
    auto* top = new QVBoxLayout(leading);
    top->setContentsMargins(16, 16, 16, 12);
    top->setSpacing(12);
    top->addWidget(title_);
    top->addWidget(banner_);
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
        if (f == AppState::Field::history) list_->rebuild();
        // What is still in the Trash changed (emptied here or elsewhere): the Undo offers follow, as the
        // top bar's pill does.
        if (f == AppState::Field::trashBytes && isVisible() && model_.state().trashBytes != shownTrash_) {
            shownTrash_ = model_.state().trashBytes;
            model_.loadHistory();
        }
        if (f == AppState::Field::history || f == AppState::Field::historyMessage ||
            f == AppState::Field::historyDamagedLines)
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
    damaged_->setVisible(s.historyDamagedLines > 0);
    if (s.historyDamagedLines > 0) damaged_->setText(HistoryTexts::damagedLines(s.historyDamagedLines));
    empty_->setVisible(s.history.empty());
}
