/*
 * Builds the first-scan screen once and afterwards only shows, hides and refills its parts. The
 * button and the Return keys lead to scan, which starts the operation; the model's change signals
 * lead to refresh, which turns the scan state into what is visible. Since hidden parts take no
 * room in the stack, each refresh ends by fitting the card and its tilted frame again.
 */
#include "Shell/EmptyState.h"

#include "Common/ShellContext.h"
#include "Shell/ShellLogic.h"

#include "Model/AppModel.h"
#include "widgets/BrutalButton.h"
#include "widgets/BrutalCard.h"
#include "widgets/DigitsLabel.h"
#include "widgets/StripedBar.h"
#include "widgets/TiltFrame.h"
#include "widgets/Typeface.h"

#include <QLabel>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

using Field = AppState::Field;

EmptyState::EmptyState(ShellContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    auto* card = new BrutalCard(Ink::Name::paper, 0, 4, 12, 44);
    card_ = card;
    auto* stack = new QVBoxLayout(card);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(22);
    auto* title = new QLabel("Where did my disk go?");
    title->setFont(Typeface::display(56));
    title->setAlignment(Qt::AlignCenter);
    auto* explanation = new QLabel("A scan reads the size and date of every file on " + ShellLogic::words("your Mac") +
                                   ". It takes about 30 seconds and never changes a file.");
    explanation->setFont(Typeface::body(15));
    explanation->setWordWrap(true);
    explanation->setAlignment(Qt::AlignCenter);
    explanation->setFixedWidth(440);
    // Aligned items are laid out at their size hint, which knows nothing of wrapping.
    explanation->setFixedHeight(explanation->heightForWidth(440));
    button_ = new BrutalButton(ShellLogic::words("Scan my Mac"), Ink::Name::pink);
    button_->setScale(1.4);
    bar_ = new StripedBar;
    bar_->setFixedSize(380, 28);
    counts_ = new DigitsLabel;
    counts_->setFont(Typeface::heavy(14));
    counts_->setAlignment(Qt::AlignCenter);
    // As wide as the bar, so growing counts never need a new layout.
    counts_->setFixedWidth(380);
    errorBox_ = new BrutalCard(Ink::Name::red, 0, 2.5, 3, 8);
    auto* errorLayout = new QVBoxLayout(errorBox_);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    error_ = new QLabel;
    // The error text comes from elsewhere, so it is shown literally instead of being tried as rich
    // text.
    error_->setTextFormat(Qt::PlainText);
    error_->setWordWrap(true);
    error_->setFont(Typeface::body(12));
    error_->setFixedWidth(440 - 16);
    errorLayout->addWidget(error_);
    stack->addWidget(title, 0, Qt::AlignHCenter);
    stack->addWidget(explanation, 0, Qt::AlignHCenter);
    stack->addSpacing(10);
    stack->addWidget(button_, 0, Qt::AlignHCenter);
    stack->addWidget(bar_, 0, Qt::AlignHCenter);
    stack->addWidget(counts_, 0, Qt::AlignHCenter);
    stack->addWidget(errorBox_, 0, Qt::AlignHCenter);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(30, 30, 30, 30);
    tilt_ = new TiltFrame(card, -1.2);
    outer->addWidget(tilt_, 1, Qt::AlignCenter);

    connect(button_, &QAbstractButton::clicked, this, &EmptyState::scan);
    // Return and the keypad's Enter are different keys in Qt, so each needs a shortcut. The window
    // context makes them work wherever the focus is in the window.
    for (QKeySequence key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(key, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            // While a scan runs the button is hidden and the key does nothing. isVisibleTo looks
            // at the button's own hiding below this widget, not at whether the whole screen is on
            // show. Going through click keeps one path for mouse and keys.
            if (button_->isVisibleTo(this)) button_->click();
        });
    }
    connect(&context_.model, &AppModel::changed, this, [this](Field f) {
        if (f == Field::scanning || f == Field::progress || f == Field::scanError) refresh();
    });
    // The screen may be made while a scan is already running or after one has failed, so it takes
    // on the current state at once.
    refresh();
}

void EmptyState::scan() {
    // Checks the model, not the button, so a second request made before the button is hidden
    // starts nothing.
    if (context_.model.state().scanning) return;
    ShellOperations::run(context_.operations.startScan);
}

void EmptyState::refresh() {
    const auto& s = context_.model.state();
    button_->setVisible(!s.scanning);
    bar_->setVisible(s.scanning);
    counts_->setVisible(s.scanning);
    counts_->setText(ShellLogic::scanCountsText(s.progress));
    errorBox_->setVisible(s.scanError.has_value());
    error_->setText(s.scanError ? QString::fromStdString(*s.scanError) : QString());
    // A wrapped label needs its height fixed from its width, which stays at 424. The text must be
    // set before this, or the height would fit the previous error.
    if (s.scanError) error_->setFixedHeight(std::max(0, error_->heightForWidth(error_->width())));
    // The tilted card is shown through a frame that follows its size only when asked.
    card_->adjustSize();
    tilt_->updateGeometry();
}
