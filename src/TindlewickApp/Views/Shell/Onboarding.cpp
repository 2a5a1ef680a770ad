/*
 * Builds the welcome page and turns its button into the end of onboarding and the first scan. The
 * constructor stacks heading, lead text, a tilted card of safety points and the button between two
 * stretches, which keep the stack centred vertically. A click, Return or Enter reaches begin()
 * through the button's clicked signal, and begin() runs two operations from the shared context.
 * That context is held by reference, so it must outlive the page.
 */
#include "Shell/Onboarding.h"

#include "Common/ShellContext.h"
#include "Shell/ShellLogic.h"
#include "widgets/ShellSymbols.h"

#include "widgets/BrutalButton.h"
#include "widgets/BrutalCard.h"
#include "widgets/TiltFrame.h"
#include "widgets/Typeface.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

// The black ticked square in front of each safety point.
class TickSquare : public QWidget {
public:
    // A bare widget has no size hint, so without the fixed size the row's layout could squeeze the
    // square to nothing.
    TickSquare() { setFixedSize(13, 13); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        ShellSymbols::paint(p, "checkmark.square.fill", rect(), Qt::black);
    }
};

} // namespace

Onboarding::Onboarding(ShellContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(40, 40, 40, 40);
    stack->setSpacing(26);
    stack->addStretch(1);
    auto* heading = new QVBoxLayout;
    heading->setSpacing(8);
    auto* title = new QLabel("Welcome to Tindlewick");
    title->setFont(Typeface::display(54));
    auto* lead = new QLabel("Tindlewick only reads. It never changes a file unless you tell it to clean something up.");
    // Font and wrapping have to be set before the height is measured below: heightForWidth(520)
    // depends on the lines this font needs at that width.
    lead->setFont(Typeface::body(15));
    lead->setWordWrap(true);
    lead->setAlignment(Qt::AlignCenter);
    lead->setFixedWidth(520);
    // Aligned items are laid out at their size hint, which knows nothing of wrapping.
    lead->setFixedHeight(lead->heightForWidth(520));
    heading->addWidget(title, 0, Qt::AlignHCenter);
    heading->addWidget(lead, 0, Qt::AlignHCenter);
    stack->addLayout(heading);
    stack->addWidget(new TiltFrame(safetyCard(), 1), 0, Qt::AlignHCenter);
    button_ = new BrutalButton(ShellLogic::words("Scan my Mac"), Ink::Name::pink);
    // The designed 1.2 enlargement, as a larger face rather than a scaled one.
    button_->setFont(Typeface::heavy(16));
    stack->addSpacing(6);
    stack->addWidget(button_, 0, Qt::AlignHCenter);
    stack->addStretch(1);
    connect(button_, &QAbstractButton::clicked, this, &Onboarding::begin);
    // The main Return and the keypad Enter are different keys to Qt. Both click the button instead
    // of calling begin(), so a disabled button would ignore them as it ignores the mouse.
    for (QKeySequence key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(key, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, button_, &QAbstractButton::click);
    }
}

void Onboarding::begin() {
    // context_ is read again for the second call, so the page must still exist when the first one
    // returns.
    ShellOperations::run(context_.operations.finishOnboarding);
    ShellOperations::run(context_.operations.startScan);
}

QWidget* Onboarding::safetyCard() {
    auto* card = new BrutalCard(Ink::Name::hover, 0, 3, 7, 18);
    card->setFixedWidth(400 + 7);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* heading = new QLabel("How cleanup stays safe");
    heading->setFont(Typeface::display(26));
    column->addWidget(heading);
    for (const char* text : {"Everything goes to the Trash first, and you can undo it.",
                             "Documents, passwords, photos and system files are locked. Tindlewick refuses to remove "
                             "them even if asked.",
                             "You see exactly what will go, and what you'd lose, before anything moves.",
                             "Apps like Docker and Xcode have to be closed before their data can be cleaned."})
        column->addWidget(point(QString::fromUtf8(text)));
    column->addStretch(1);
    return card;
}

QWidget* Onboarding::point(const QString& text) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // Top alignment keeps the tick beside the first line when the text wraps; the label's stretch
    // of 1 gives it the rest of the row.
    layout->addWidget(new TickSquare, 0, Qt::AlignTop);
    auto* label = new QLabel(text);
    label->setFont(Typeface::body(12));
    label->setWordWrap(true);
    layout->addWidget(label, 1);
    return row;
}
