/*
 * Shows the clean bar's texts and turns its two buttons into model calls. CleanTexts::cleanBar
 * decides from the report and the ticked ids what is visible and what the button says. Presses
 * change the model only; its `changed` signal then leads back to sync, which refreshes the
 * widgets.
 */
#include "Lists/CleanBar.h"

#include "Lists/CleanTexts.h"
#include "Model/AppModel.h"
#include "widgets/SymbolButton.h"
#include "widgets/BrutalButton.h"
#include "widgets/DigitsLabel.h"
#include "widgets/Painting.h"
#include "widgets/Typeface.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {
// Room for the card's shadow. The layout margins and paintEvent must use the same two constants,
// or the contents drift off the painted face.
constexpr int kShadow = 4;
constexpr int kOuter = 4;  // further room on the trailing and bottom sides
} // namespace

CleanBar::CleanBar(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), amount_(new DigitsLabel(QString(), this)), caption_(new QLabel(this)),
      clearPicks_(new BrutalButton(QStringLiteral("Clear picks"), Ink::Name::paper, std::nullopt, true, this)),
      clean_(new SymbolButton(QStringLiteral("trash.fill"), 13, Ink::Name::red, false, this)) {
    amount_->setFont(Typeface::display(22));
    caption_->setFont(Typeface::light(11));
    caption_->setTextFormat(Qt::PlainText);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(amount_);
    texts->addWidget(caption_);
    auto* row = new QHBoxLayout(this);
    row->setSpacing(10);
    // The face ends 4 + 4 = 8 before the right and bottom edges, so margins of 20 and 16 there
    // leave 12 and 8 inside the face, as on the other sides.
    row->setContentsMargins(12, 8, 12 + kShadow + kOuter, 8 + kShadow + kOuter);
    row->addLayout(texts);
    row->addStretch(1);
    row->addWidget(clearPicks_, 0, Qt::AlignVCenter);
    row->addWidget(clean_, 0, Qt::AlignVCenter);

    connect(clearPicks_, &QAbstractButton::clicked, this, [this] { model_.setChecked({}); });
    connect(clean_, &QAbstractButton::clicked, this, &CleanBar::clean);
    connect(&model_, &AppModel::changed, this, [this](AppState::Field f) {
        // Only these two fields feed the texts, so other changes need no work.
        if (f == AppState::Field::report || f == AppState::Field::checked) sync();
    });
    // The signal covers later changes only; this shows the state the model already has.
    sync();
}

void CleanBar::sync() {
    const CleanTexts::CleanBar bar = CleanTexts::cleanBar(model_.state().report, model_.state().checked);
    setVisible(bar.visible);
    // A hidden bar comes with empty texts, so the labels keep their old ones.
    if (!bar.visible) return;
    amount_->setText(bar.amount);
    caption_->setText(bar.caption);
    clearPicks_->setVisible(bar.showClearPicks);
    clean_->setLabel(bar.button);
}

void CleanBar::clean() {
    // Decided afresh from the model, not from the button's label. Ids ticked outside the report do
    // not count as picks here, so with only such ids the safe items are ticked too. The ticking
    // must come first, because the cleanup works on what is checked.
    if (!CleanTexts::cleanBar(model_.state().report, model_.state().checked).cleansPicks) model_.checkAllSafe();
    model_.beginCleanupOfChecked();
}

void CleanBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF face(0, 0, width() - kShadow - kOuter, height() - kShadow - kOuter);
    paintBrutalCard(p, face, Ink::Name::hover, 8, 3, kShadow);
}
