#include "Shell/BreadcrumbBar.h"

#include "Shell/BreadcrumbCapsule.h"
#include "Shell/ShellLogic.h"
#include "widgets/SymbolButton.h"

#include "Model/AppModel.h"
#include "widgets/BreadcrumbFlowLayout.h"

#include <QEvent>

#include <utility>

BreadcrumbBar::BreadcrumbBar(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    flow_ = new BreadcrumbFlowLayout(6, 8, this);
    flow_->setContentsMargins(0, 0, 0, 0);
    up_ = new SymbolButton("arrow.up", 11, Ink::Name::paper, true);
    up_->setToolTip("Up one folder");
    up_->setAccessibleName("Up one folder");
    flow_->addWidget(up_);
    connect(up_, &QAbstractButton::clicked, this, [this] { goUp(model_); });
    connect(&model_, &AppModel::changed, this, [this](AppState::Field f) {
        if (f == AppState::Field::breadcrumb || f == AppState::Field::current) rebuild();
    });
    rebuild();
}

bool BreadcrumbBar::canGoUp(const AppModel& model) {
    const auto& current = model.state().current;
    return current && current->parentID.has_value();
}

void BreadcrumbBar::goUp(AppModel& model) {
    if (!canGoUp(model)) return;
    model.navigateTo(*model.state().current->parentID);
}

void BreadcrumbBar::rebuild() {
    up_->setEnabled(canGoUp(model_));
    // A capsule may be the one whose click led here: it goes once its click has finished.
    for (BreadcrumbCapsule* old : std::exchange(capsules_, {})) {
        flow_->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    const auto& crumbs = model_.state().breadcrumb;
    for (size_t i = 0; i < crumbs.size(); ++i) {
        const int64_t id = crumbs[i].id;
        auto* capsule = new BreadcrumbCapsule(ShellLogic::crumbTitle(crumbs[i].name), i + 1 == crumbs.size(), i > 0,
                                              [this, id] { model_.navigateTo(id); }, this);
        capsule->setMaxWidth(maxWidth_);
        flow_->addWidget(capsule);
        // Shown now rather than when the layout gets round to it: a hidden capsule takes no room, and the
        // bar would be measured with the Up button alone.
        capsule->show();
        capsules_.append(capsule);
    }
    fit();
}

void BreadcrumbBar::setMaxWidth(int width) {
    maxWidth_ = width;
    for (BreadcrumbCapsule* capsule : capsules_) capsule->setMaxWidth(width);
    fit();
}

bool BreadcrumbBar::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // A crumb shown, hidden or resized: the bar takes the size its crumbs now need.
    if (event->type() == QEvent::LayoutRequest) fit();
    return handled;
}

int BreadcrumbBar::crumbsHeight() const { return flow_->heightForWidth(width()); }

void BreadcrumbBar::fit() {
    const int natural = flow_->sizeHint().width();
    const int w = std::min(natural, maxWidth_);
    const int h = flow_->heightForWidth(w);
    if (w == width() && h == height() && minimumWidth() == w) return;
    setFixedSize(w, h);
    emit heightChanged();
}
