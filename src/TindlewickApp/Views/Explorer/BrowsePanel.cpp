/*
 * Stacks the search bar over one replaceable widget and swaps that widget when the model's
 * searching state flips. searching_ remembers which kind is showing.
 */
#include "Explorer/BrowsePanel.h"

#include "Explorer/ChildrenList.h"
#include "widgets/HRule.h"
#include "Explorer/SearchBar.h"
#include "Explorer/SearchResults.h"

#include "Model/AppModel.h"

#include <QVBoxLayout>

BrowsePanel::BrowsePanel(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    stack_ = new QVBoxLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->setSpacing(0);
    bar_ = new SearchBar(model_);
    stack_->addWidget(bar_);
    stack_->addWidget(new HRule);
    searching_ = model_.isSearching();
    showLower();
    connect(&model_, &AppModel::changed, this, [this](AppState::Field f) {
        if (f != AppState::Field::searchText && f != AppState::Field::minSizeMB) return;
        // More typing within a search keeps the same results widget; only a flip rebuilds it.
        if (model_.isSearching() == searching_) return;
        searching_ = !searching_;
        showLower();
    });
}

void BrowsePanel::showLower() {
    if (lower_) {
        stack_->removeWidget(lower_);
        lower_->hide();
        // Deferred deletion lets the old widget outlive the model signal that led here; hiding it
        // first keeps it off screen meanwhile.
        lower_->deleteLater();
    }
    lower_ = searching_ ? static_cast<QWidget*>(new SearchResults(model_)) : new ChildrenList(model_);
    stack_->addWidget(lower_, 1);
    lower_->show();
}
