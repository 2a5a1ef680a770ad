/*
 * Lays out a tilted orange card with a lock, a wrapping message and a button that asks the model
 * to open the access settings. The message is worked out from the model's summary, at construction
 * and again whenever that field changes. Whether the strip is visible is left to its owner.
 */
#include "Shell/AccessBanner.h"

#include "Shell/ShellLogic.h"
#include "widgets/SymbolIcon.h"

#include "Model/AppModel.h"
#include "widgets/BrutalButton.h"
#include "widgets/BrutalCard.h"
#include "widgets/TiltFrame.h"
#include "widgets/Typeface.h"

#include <QHBoxLayout>
#include <QLabel>

AccessBanner::AccessBanner(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(22, 10, 22, 14);
    auto* card = new BrutalCard(Ink::Name::orange, 0, 3, 4, 10);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    // Made without a parent: adding it to the card's layout makes the card its owner.
    row->addWidget(new SymbolIcon("lock.fill", 14));
    message_ = new QLabel;
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    message_->setFont(Typeface::body(12));
    // The vertical policy makes the size hint the least height, so wrapped lines aren't squeezed
    // by the layout.
    message_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    row->addWidget(message_, 1);
    auto* open = new BrutalButton("Open Settings", Ink::Name::paper, std::nullopt, true);
    row->addWidget(open);
    connect(open, &QAbstractButton::clicked, this, [this] { model_.openFullDiskAccessSettings(); });
    // Tilted once it holds everything: children added to a card already in the tilted scene showed only
    // after the next resize, leaving an empty orange strip at first.
    refresh();
    auto* tilt = new TiltFrame(card, -0.4);
    tilt->setFillsWidth(true);
    outer->addWidget(tilt);
    connect(&model_, &AppModel::changed, this, [this](AppState::Field f) {
        if (f == AppState::Field::summary) refresh();
    });
    refresh();
}

QString AccessBanner::text() const { return message_->text(); }

void AccessBanner::refresh() { message_->setText(ShellLogic::bannerText(model_.state().summary)); }
