#include "Shell/TopBar.h"

#include "Shell/BreadcrumbBar.h"
#include "Common/ShellContext.h"
#include "Shell/ShellLogic.h"
#include "Shell/TopBarControls.h"
#include "Shell/Wordmark.h"

#include "Model/AppModel.h"

#include <QHBoxLayout>

#include <cmath>

using Field = AppState::Field;

TopBar::TopBar(ShellContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 0, 20, 0);
    row->setSpacing(12);
    wordmark_ = new Wordmark;
    crumbs_ = new BreadcrumbBar(context.model);
    controls_ = new TopBarControls(context);
    row->addWidget(wordmark_, 0, Qt::AlignVCenter);
    row->addWidget(crumbs_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addSpacing(4);
    row->addWidget(controls_, 0, Qt::AlignVCenter);
    connect(crumbs_, &BreadcrumbBar::heightChanged, this, &TopBar::measure);
    connect(controls_, &TopBarControls::sizeChanged, this, &TopBar::measure);
    connect(&context.model, &AppModel::changed, this, [this](Field f) {
        if (f == Field::index || f == Field::breadcrumb || f == Field::onboarded) refresh();
    });
    refresh();
}

void TopBar::refresh() {
    const auto& s = context_.model.state();
    crumbs_->setVisible(s.index != nullptr && !s.breadcrumb.empty());
    controls_->setVisible(s.onboarded || s.index != nullptr);
    measure();
}

void TopBar::measure() {
    const double controlsWidth =
        controls_->isVisibleTo(this) ? controls_->sizeHint().width() : defaultControlsWidth;
    crumbs_->setMaxWidth(int(std::floor(ShellLogic::breadcrumbBudget(width(), controlsWidth))));
    const double crumbsHeight = crumbs_->isVisibleTo(this) ? crumbs_->height() : defaultCrumbsHeight;
    setFixedHeight(int(std::ceil(ShellLogic::topBarHeight(crumbsHeight))));
}

void TopBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    measure();
}
