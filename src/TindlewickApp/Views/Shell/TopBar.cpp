#include "Shell/TopBar.h"

#include "Shell/BreadcrumbBar.h"
#include "Common/ShellContext.h"
#include "Shell/ShellLogic.h"
#include "Shell/TopBarControls.h"
#include "Shell/Wordmark.h"

#include "Model/AppModel.h"
#include "widgets/SpringValue.h"

#include <QHBoxLayout>

#include <cmath>

using Field = AppState::Field;

TopBar::TopBar(ShellContext& context, QWidget* parent)
    : QWidget(parent), context_(context),
      height_(new SpringValue(ShellLogic::topBarHeight(defaultCrumbsHeight), 0.35, 0.8, this)) {
    setFixedHeight(int(std::lround(height_->value())));
    // To the nearest pixel: a spring settling from above would otherwise hold a pixel more for a while after
    // it reached its target within a hair, and move everything below the bar twice more.
    connect(height_, &AnimatedValue::changed, this, [this] { setFixedHeight(int(std::lround(height_->value()))); });
    auto* row = new QHBoxLayout(this);
    const int margin = int(ShellLogic::topBarMargin);
    row->setContentsMargins(margin, 0, margin, 0);
    row->setSpacing(0);
    wordmark_ = new Wordmark;
    crumbs_ = new BreadcrumbBar(context.model);
    controls_ = new TopBarControls(context);
    row->addWidget(wordmark_, 0, Qt::AlignVCenter);
    row->addSpacing(int(ShellLogic::crumbsLead));
    row->addWidget(crumbs_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addSpacing(int(ShellLogic::controlsLead));
    // The controls keep their size: the crumbs give way, never the meter.
    controls_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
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
    const double controlsWidth = controls_->isVisibleTo(this) ? controls_->sizeHint().width() : 0;
    crumbs_->setMaxWidth(
        int(std::floor(ShellLogic::breadcrumbBudget(width(), wordmark_->sizeHint().width(), controlsWidth))));
    const double crumbsHeight = crumbs_->isVisibleTo(this) ? crumbs_->height() : defaultCrumbsHeight;
    const double target = ShellLogic::topBarHeight(crumbsHeight);
    // Before the bar is on screen there is nothing to animate from: the crumbs are first measured at the size
    // a widget has before any layout (wrapped onto rows), and a spring started then was still settling, and
    // moving the whole window's content a pixel up and down, long after the window's first frame.
    if (isVisible()) height_->setTarget(target);
    else height_->jumpTo(target);
}

double TopBar::targetHeight() const { return height_->target(); }
double TopBar::shownHeight() const { return height_->value(); }

void TopBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    measure();
}
