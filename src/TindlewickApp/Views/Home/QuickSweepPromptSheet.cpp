/*
 * Builds a fixed-width offer card whose buttons hand the user's answer to the model: the answer is
 * passed on first, then the model's flag for showing the prompt is cleared. The widgets are made
 * once, in the constructor; afterwards only the error line changes, through syncError(), which
 * runs at the end of construction and again when the model announces a change of the offer's
 * error. The card behind the widgets is painted by the sheet itself, with the shadow in a strip
 * kept free at the right and the bottom.
 */
#include "Home/QuickSweepPromptSheet.h"
#include "sweep/HotKeyCombo.h"

#include "Home/HomeParts.h"
#include "widgets/SymbolButton.h"
#include "Home/SymbolTile.h"

#include "Model/AppModel.h"
#include "Common/Words.h"
#include "widgets/BrutalButton.h"
#include "widgets/BrutalCard.h"
#include "widgets/Painting.h"
#include "widgets/Typeface.h"

#include <QAbstractButton>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QVBoxLayout>

using namespace HomeParts;

namespace {

// Shared by the layout's right and bottom margins, the sheet's fixed width and the painted card.
// These must agree, or the shadow is cut off or runs under the content.
constexpr double cardShadow = 8;

// The weight is set after heavy() has made the font, so the one asked for replaces whatever weight
// it came with.
QFont rounded(double size, QFont::Weight weight) {
    QFont font = Typeface::heavy(size);
    font.setWeight(weight);
    return font;
}

// The close button: a cross on a small hover-coloured disc.
class CloseButton : public QAbstractButton {
public:
    CloseButton() {
        setFixedSize(24, 24);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("Close"));
    }

protected:
    // QAbstractButton supplies the clicks but no look, so the disc and the cross are both drawn
    // here.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setBrush(Painting::color(Ink::hover()));
        p.setPen(QPen(black(), 1.5));
        // Half of the 1.5 pen is 0.75, so this inset keeps the ring's stroke inside the widget.
        p.drawEllipse(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75));
        p.setPen(QPen(black(), 2, Qt::SolidLine, Qt::RoundCap));
        // Taking 8 from each side of 24 leaves a square of 8 by 8, whose two diagonals make the
        // cross.
        const QRectF x = QRectF(rect()).adjusted(8, 8, -8, -8);
        p.drawLine(x.topLeft(), x.bottomRight());
        p.drawLine(x.topRight(), x.bottomLeft());
    }
};

} // namespace

// The error label is null until the body is built, and syncError() uses it unchecked, so it must
// be made before that call and before the model's signal is connected.
QuickSweepPromptSheet::QuickSweepPromptSheet(AppModel& model, HotKeyCombo combo, QWidget* parent)
    : QWidget(parent), model_(model), combo_(combo), error_(nullptr) {
    setObjectName(QStringLiteral("quickSweepPrompt"));
    auto* outer = new QVBoxLayout(this);
    // The card's shadow lies outside its 440 points.
    outer->setContentsMargins(0, 0, int(cardShadow), int(cardShadow));
    outer->setSpacing(0);

    auto* titleBar = new QHBoxLayout;
    titleBar->setContentsMargins(24, 22, 24, 16);
    auto* sparkles = new SymbolTile(QStringLiteral("sparkles"), 18, 16);
    sparkles->setSymbolInk(Ink::Name::mint);
    titleBar->addWidget(sparkles);
    titleBar->addSpacing(8);
    titleBar->addWidget(label(QStringLiteral("Enable Quick Sweep"), Typeface::display(20)));
    titleBar->addStretch(1);
    auto* close = new CloseButton;
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &QAbstractButton::clicked, this, &QuickSweepPromptSheet::decline);
    titleBar->addWidget(close);
    outer->addLayout(titleBar);

    auto* divider = new QWidget;
    divider->setFixedHeight(2);
    // Without auto fill the palette's Window colour set below would not be painted, and the
    // divider would be an invisible gap.
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, black());
    divider->setPalette(dividerPalette);
    outer->addWidget(divider);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(24, 24, 24, 24);
    body->setSpacing(18);

    BrutalCard* box = card(Ink::Name::hover, 10, 2.5, 4, 18);
    auto* boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(0, 0, 0, 0);
    boxColumn->setSpacing(8);
    auto* caps = new QHBoxLayout;
    caps->setSpacing(8);
    caps->addStretch(1);
    // The caps show the shortcut the helper starts with, whatever was recorded since.
    // Each cap one part of the combination as it is shown everywhere ("Ctrl+Alt+D").
    for (const QString& part : QString::fromStdString(HotKeyCombo::defaultCombo.display()).split(u'+'))
        caps->addWidget(keyCap(part, part));
    caps->addStretch(1);
    boxColumn->addLayout(caps);
    auto* press = label(words("Press anywhere on your Mac"), Typeface::heavy(13));
    press->setAlignment(Qt::AlignCenter);
    boxColumn->addWidget(press);
    auto* summons = label(QStringLiteral("Summons the radial quick sweep pie over any full-screen app or desktop without "
                                         "opening the main window."),
                          Typeface::body(12), true, black(0.75));
    summons->setAlignment(Qt::AlignCenter);
    boxColumn->addWidget(summons);
    body->addWidget(box);

    auto* benefits = new QVBoxLayout;
    benefits->setContentsMargins(8, 0, 8, 0);
    benefits->setSpacing(10);
    benefits->addWidget(benefitRow(QStringLiteral("bolt.fill"), QStringLiteral("Instant Cleanup"),
                                   QStringLiteral("App caches, logs, dev builds, and node_modules cleaned in 1 tap.")));
    benefits->addWidget(benefitRow(QStringLiteral("shield.fill"), QStringLiteral("100% Reversible"),
                                   words("All files go to the macOS Trash first with built-in Instant Undo.")));
    benefits->addWidget(benefitRow(QStringLiteral("leaf.fill"), QStringLiteral("Zero Overhead"),
                                   QStringLiteral("Sleeps silently until pressed. Uses 0% CPU and zero active memory.")));
    body->addLayout(benefits);

    // Starts empty; syncError() hides it while the model holds no error, and a hidden label takes
    // no room in the column.
    error_ = label(QString(), Typeface::body(11), true, Painting::color(Ink::red()));
    error_->setObjectName(QStringLiteral("offerError"));
    body->addWidget(error_);

    auto* answers = new QVBoxLayout;
    answers->setContentsMargins(0, 4, 0, 0);
    answers->setSpacing(10);
    auto* turnOn = new SymbolButton(QStringLiteral("keyboard.fill"), 15, Ink::Name::mint, false);
    turnOn->setObjectName(QStringLiteral("acceptButton"));
    // Names the default combination, as the caps above do, and not combo_, so the button and the
    // caps agree.
    turnOn->setLabel(QStringLiteral("Turn On Quick Sweep (") +
                     QString::fromStdString(HotKeyCombo::defaultCombo.display()) + u')');
    turnOn->setLabelSize(14);
    // Expanding lets this button fill the column's width, while the one below is centred at its
    // own.
    turnOn->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(turnOn, &QAbstractButton::clicked, this, &QuickSweepPromptSheet::accept);
    answers->addWidget(turnOn);
    auto* later = new BrutalButton(QStringLiteral("Maybe Later"), Ink::Name::paper, std::nullopt, true);
    later->setObjectName(QStringLiteral("laterButton"));
    connect(later, &QAbstractButton::clicked, this, &QuickSweepPromptSheet::decline);
    answers->addWidget(later, 0, Qt::AlignHCenter);
    body->addLayout(answers);
    outer->addLayout(body);

    // The card's 440 and the shadow's 8 make a sheet 448 wide.
    setFixedWidth(sheetWidth + int(cardShadow));
    // An error set before this sheet existed sends it no signal, so the first state is read by
    // hand.
    syncError();
    // With the sheet as context object the connection ends when the sheet is destroyed, so the
    // lambda can't reach a dead label.
    connect(&model_, &AppModel::changed, this, [this](AppState::Field f) {
        if (f == AppState::Field::quickSweepOfferError) syncError();
    });

    // The sheet is its own card: the window's sheet adds none round it.
    setProperty("drawsOwnCard", true);
    setWindowTitle(QStringLiteral("Enable Quick Sweep"));
}

// The size is adjusted last, because showing or hiding the line, or a longer text, changes the
// height the column needs. The width is fixed, so only the height follows.
void QuickSweepPromptSheet::syncError() {
    const auto& error = model_.state().quickSweepOfferError;
    error_->setVisible(error.has_value());
    error_->setText(error ? QString::fromStdString(*error) : QString());
    adjustSize();
}

void QuickSweepPromptSheet::accept() {
    model_.acceptQuickSweepOffer();
    // Closing goes through the model's flag, so the sheet needs to know nothing about the window
    // that holds it.
    model_.setShowQuickSweepPrompt(false);
}

void QuickSweepPromptSheet::decline() {
    model_.declineQuickSweepOffer();
    model_.setShowQuickSweepPrompt(false);
}

void QuickSweepPromptSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The height is taken from the widget at each paint, less the shadow, so the card follows the
    // error line when syncError() resizes the sheet.
    paintBrutalCard(p, QRectF(0, 0, sheetWidth, height() - cardShadow), Ink::Name::canvas, 12, 3, cardShadow);
}

// Returned without a parent: the cap gets its owner when the layout it is put in belongs to a
// widget. The fixed size keeps the caps alike whatever the length of their text.
QWidget* QuickSweepPromptSheet::keyCap(const QString& glyph, const QString& caption) {
    auto* cap = new BrutalCard(Ink::Name::paper, 6, 2, 0, 0);
    cap->setFixedSize(58, 48);
    auto* l = new QVBoxLayout(cap);
    l->setContentsMargins(0, 4, 0, 4);
    l->setSpacing(2);
    auto* g = label(glyph, rounded(18, QFont::Black));
    g->setAlignment(Qt::AlignCenter);
    auto* c = label(caption, rounded(8, QFont::Bold), false, black(0.6));
    c->setAlignment(Qt::AlignCenter);
    l->addWidget(g);
    l->addWidget(c);
    return cap;
}

QWidget* QuickSweepPromptSheet::benefitRow(const QString& icon, const QString& title, const QString& desc) {
    auto* row = new QWidget;
    auto* r = new QHBoxLayout(row);
    r->setContentsMargins(0, 0, 0, 0);
    r->setSpacing(10);
    // Pinned to the top, so the icon stays beside the title when the texts are taller than the
    // tile.
    r->addWidget(new SymbolTile(icon, 18, 15), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(label(title, Typeface::heavy(12)));
    texts->addWidget(label(desc, Typeface::body(11), true, black(0.7)));
    // The stretch gives the texts all the width left beside the icon.
    r->addLayout(texts, 1);
    return row;
}
