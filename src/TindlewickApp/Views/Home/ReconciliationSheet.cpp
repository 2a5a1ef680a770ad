/*
 * Lays out the sheet as a fixed frame, with title above and footer below, around a body that is
 * replaced as a whole. The constructor builds the frame once and calls rebuild(), which puts
 * either a placeholder or a scrolling column of cards into bodyHolder_. Later, the model's changed
 * signal leads back to rebuild() when the state differs from the copy in shown_. The card builders
 * read the model's state afresh and dereference its reconciliation without a test, so they may run
 * only after rebuild() has found one. Closing goes through the model as well.
 */
#include "Home/ReconciliationSheet.h"

#include "widgets/HRule.h"
#include "Home/HomeParts.h"
#include "Home/ReconciliationBar.h"
#include "Home/ReconciliationTexts.h"
#include "Common/RowLook.h"
#include "Home/SymbolTile.h"

#include "Model/AppModel.h"
#include "Common/Words.h"
#include "core/FormatBytes.h"
#include "widgets/BrutalButton.h"
#include "widgets/BrutalCard.h"
#include "widgets/DigitsLabel.h"
#include "widgets/Painting.h"
#include "widgets/Typeface.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

using namespace HomeParts;
namespace Texts = ReconciliationTexts;

namespace {

// One line of the likely sources: the symbol keeps its size and the text, with the stretch of 1,
// takes the rest of the row.
QWidget* cause(const QString& symbol, const QString& text) {
    auto* w = new QWidget;
    auto* r = new QHBoxLayout(w);
    r->setContentsMargins(0, 0, 0, 0);
    r->setSpacing(6);
    r->addWidget(new SymbolTile(symbol, 16, 13));
    r->addWidget(label(text, Typeface::heavy(12), true), 1);
    return w;
}

// An amount in digits of equal width, so the amounts of the cards and of the volume rows line up.
DigitsLabel* figure(const QString& text, const QFont& font) {
    auto* l = new DigitsLabel(text);
    l->setFont(font);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

} // namespace

// Builds the parts that outlive each rebuild. The first rebuild() comes last because it needs
// bodyHolder_ to exist.
ReconciliationSheet::ReconciliationSheet(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("reconciliationSheet"));
    // Its designed height where the window has room; the cards scroll in whatever less it is given.
    setFixedWidth(sheetWidth);
    // A child widget does not paint its palette's window colour unless it fills its own
    // background, so the flag and the palette belong together; the footer does the same in white.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Painting::color(Ink::canvas()));
    setPalette(palette);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* head = new QVBoxLayout;
    head->setContentsMargins(22, 22, 22, 12);
    head->setSpacing(4);
    head->addWidget(label(QStringLiteral("Where did the space go?"), Typeface::display(38)));
    head->addWidget(label(words("macOS's own numbers for each part of the disk, next to what Tindlewick could read."),
                          Typeface::body(13), true));
    column->addLayout(head);
    bodyHolder_ = new QVBoxLayout;
    bodyHolder_->setContentsMargins(0, 0, 0, 0);
    // The stretch gives the body all the spare height, which keeps the footer at the bottom edge.
    column->addLayout(bodyHolder_, 1);

    auto* footer = new QWidget;
    footer->setAutoFillBackground(true);
    QPalette white = footer->palette();
    white.setColor(QPalette::Window, Qt::white);
    footer->setPalette(white);
    auto* footerColumn = new QVBoxLayout(footer);
    footerColumn->setContentsMargins(0, 0, 0, 0);
    footerColumn->setSpacing(0);
    footerColumn->addWidget(new HRule);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(22, 22, 22, 22);
    buttons->addStretch(1);
    auto* close = new BrutalButton(QStringLiteral("Close"), Ink::Name::mint);
    close->setObjectName(QStringLiteral("closeButton"));
    buttons->addWidget(close);
    footerColumn->addLayout(buttons);
    column->addWidget(footer);

    // Dismissing only clears the model's flag; nothing here hides or deletes the sheet. The button
    // and both shortcuts share this one path. Return and the keypad's Enter are different keys to
    // Qt, so each gets its own shortcut.
    auto dismiss = [this] { model_.setShowReconciliation(false); };
    connect(close, &QAbstractButton::clicked, this, dismiss);
    // "Close" is the default action.
    for (int key : {Qt::Key_Return, Qt::Key_Enter})
        connect(new QShortcut(QKeySequence(key), this), &QShortcut::activated, this, dismiss);

    setWindowTitle(QStringLiteral("Where did the space go?"));
    // Its cards scroll between the title and the footer: a sheet shorter than designed keeps both in sight.
    setProperty("scrollsItself", true);

    // With this as the context object, Qt drops the connection when the sheet is destroyed, so the
    // lambda never runs on a dead sheet.
    connect(&model_, &AppModel::changed, this, [this](AppState::Field f) {
        using F = AppState::Field;
        // These are the three fields the body is drawn from. A card that starts to use another
        // field needs it here, in Shown and in the comparison below, or it will show old values.
        if (f != F::reconciliation && f != F::unreadable && f != F::hasFullDiskAccess) return;
        const AppState& s = model_.state();
        // The signal names a field but does not say that its value differs from what is drawn.
        // Equal values end here, so the reader keeps their place in the cards.
        if (s.reconciliation == shown_.reconciliation && s.unreadable == shown_.unreadable &&
            s.hasFullDiskAccess == shown_.hasFullDiskAccess)
            return;
        rebuild();
    });
    rebuild();
}

// Throws the old body away and builds a new one from the model's current state. Both branches must
// set body_ and add it to bodyHolder_, because the old pointer is dead after the delete.
void ReconciliationSheet::rebuild() {
    // Recorded on the way in, for the placeholder as well, so the next signal is compared with
    // what this body shows.
    shown_ = {model_.state().reconciliation, model_.state().unreadable, model_.state().hasFullDiskAccess};
    // Null on the first call, which delete accepts. Later, deleting the widget also takes it out
    // of the layout and destroys its children, so no card may be kept in a member.
    delete body_;
    const auto& r = model_.state().reconciliation;
    // Without numbers the function must return before the cards, since their builders dereference
    // the optional.
    if (!r) {
        body_ = new QWidget;
        body_->setObjectName(QStringLiteral("notAvailable"));
        auto* l = new QVBoxLayout(body_);
        l->setSpacing(10);
        // This stretch and the equal one after the texts centre them vertically.
        l->addStretch(1);
        auto* title = label(QStringLiteral("Not available"), Typeface::display(26));
        auto* text = label(words("This breakdown needs a scan of the whole startup disk on an APFS Mac."),
                           Typeface::body(12), true);
        for (QLabel* x : {title, text}) {
            x->setAlignment(Qt::AlignCenter);
            l->addWidget(x);
        }
        l->addStretch(1);
        bodyHolder_->addWidget(body_);
        return;
    }
    auto* scroll = new QScrollArea;
    // The content follows the viewport's width, which is needed because sideways scrolling is off.
    // The vertical bar is always on, so the width left for the cards does not change with their
    // height.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("breakdown"));
    auto* l = new QVBoxLayout(content);
    l->setContentsMargins(22, 8, 28, 8);
    l->setSpacing(14);
    l->addWidget(bar());
    l->addWidget(seen());
    l->addWidget(unseen());
    l->addWidget(hidden());
    l->addWidget(free());
    // The one card that can be missing. The "Not seen" card still states the number of snapshots
    // when it is 0.
    if (!r->snapshots.empty()) l->addWidget(snapshots());
    // Takes the height left over when the cards are shorter than the viewport, so they stay at the
    // top instead of spreading out.
    l->addStretch(1);
    // The scroll area takes ownership of the content here and switches on its background fill. The
    // fill therefore has to be turned off after this call, not before, for the sheet's canvas
    // colour to show between the cards.
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    body_ = scroll;
    bodyHolder_->addWidget(body_);
}

// The bar gets its own copy of the numbers, so it can repaint without going back to the model.
QWidget* ReconciliationSheet::bar() { return new ReconciliationBar(*model_.state().reconciliation); }

// The frame shared by the cards: swatch, title and amount in a row, with the content below. The
// colour is an Ink::Name passed as an int, cast by the callers and cast back for the swatch, so no
// other number belongs here. The layout makes the content a child of the card, which then owns it.
QWidget* ReconciliationSheet::card(int color, const QString& title, const QString& amount, QWidget* content) {
    BrutalCard* c = HomeParts::card(Ink::Name::paper, 4, 3, 4, 12);
    auto* l = new QVBoxLayout(c);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(6);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    auto* swatch = new SymbolTile(QString(), 18, 0);
    swatch->setShape(SymbolTile::Shape::rounded, Ink::Name(color), 1, 3);
    top->addWidget(swatch);
    top->addWidget(label(title, Typeface::display(21)));
    top->addStretch(1);
    auto* shown = figure(amount, Typeface::display(21));
    // The amount has the same object name in each card, so a lookup has to start from the card,
    // which its builder names.
    shown->setObjectName(QStringLiteral("amount"));
    top->addWidget(shown);
    l->addLayout(top);
    l->addWidget(content);
    return c;
}

QWidget* ReconciliationSheet::note(const QString& text) { return label(text, Typeface::body(12), true); }

// Shows the scanned bytes as they are. The bar caps its first block at what the file volumes hold,
// so after an overcount this figure is larger than the block suggests.
QWidget* ReconciliationSheet::seen() {
    const Reconciliation& r = *model_.state().reconciliation;
    QWidget* c = card(int(Ink::Name::mint), QStringLiteral("Seen by Tindlewick"), formatBytes(r.scanned),
                      note(words("Every file it could read on the system and data volumes, with shared and linked "
                                 "copies counted once.")));
    c->setObjectName(QStringLiteral("seenCard"));
    return c;
}

// Picks one of two cards for the gap between the scan and the file volumes. If they hold 500 GB
// and the scan counted 420 GB, "Not seen" shows 80 GB; if it counted 510 GB, "Counted too much"
// shows 10 GB. Equal figures give "Not seen" with zero.
QWidget* ReconciliationSheet::unseen() {
    const AppState& s = model_.state();
    const Reconciliation& r = *s.reconciliation;
    // unseenBytes() returns a difference without a sign, so the title and colour chosen here are
    // what tell the reader its direction.
    if (Texts::countedTooMuch(r)) {
        QWidget* c = card(int(Ink::Name::red), QStringLiteral("Counted too much"), formatBytes(Texts::unseenBytes(r)),
                          note(words("Tindlewick counted more than macOS says these volumes hold. That shouldn't "
                                     "happen. Blocks shared between files may be counted twice somewhere. Treat the "
                                     "totals as an upper bound.")));
        c->setObjectName(QStringLiteral("tooMuchCard"));
        return c;
    }
    auto* content = new QWidget;
    auto* l = new QVBoxLayout(content);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(6);
    l->addWidget(note(QStringLiteral("The system and data volumes hold ") + formatBytes(r.fileVolumesBytes()) +
                      words(", so this much was not counted. It can't be pinned to one cause, because macOS doesn't "
                            "report snapshot sizes. The likely sources are:")));
    auto* causes = new QVBoxLayout;
    causes->setSpacing(4);
    causes->addWidget(cause(QStringLiteral("lock.fill"), Texts::unreadableCause(r.unreadableDirs)));
    // Caps the rows at listedFolders without reading past a shorter list. With 9 folders in the
    // list and 12 counted by the scan, 6 rows appear and the line below them says "and 6 more".
    const size_t listed = std::min(s.unreadable.size(), Texts::listedFolders);
    for (size_t i = 0; i < listed; ++i) {
        auto* item = new QWidget;
        item->setObjectName(QStringLiteral("unreadableItem"));
        auto* v = new QVBoxLayout(item);
        // 22 is the tile's 16 plus the spacing of 6 from cause(), which sets the folders under the
        // cause's text. The "more" line uses the same indent, so change them together.
        v->setContentsMargins(22, 0, 0, 0);
        v->setSpacing(0);
        v->addWidget(elidedLine(RowLook::decoded(s.unreadable[i].path), Typeface::light(10)));
        v->addWidget(label(Texts::errorText(s.unreadable[i].code), Typeface::light(10), false, black(0.6)));
        causes->addWidget(item);
    }
    // Takes the full length of the list, not the capped count, which could never exceed six and
    // would keep this line from appearing.
    if (auto more = Texts::moreLine(r.unreadableDirs, s.unreadable.size())) {
        auto* line = label(*more, Typeface::light(10));
        line->setObjectName(QStringLiteral("moreLine"));
        line->setContentsMargins(22, 0, 0, 0);
        causes->addWidget(line);
    }
    // The row comes and goes with the access flag, which is one of the fields that trigger a
    // rebuild.
    if (!s.hasFullDiskAccess) {
        auto* access = new QWidget;
        access->setObjectName(QStringLiteral("accessRow"));
        auto* row = new QHBoxLayout(access);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(label(words("Full Disk Access is off. Granting it and rescanning is the one step that will "
                                   "shrink this."),
                             Typeface::body(11), true),
                       1);
        auto* open = new BrutalButton(QStringLiteral("Open Settings"), Ink::Name::pink, std::nullopt, true);
        connect(open, &QAbstractButton::clicked, &model_, &AppModel::openFullDiskAccessSettings);
        row->addWidget(open);
        causes->addWidget(access);
    }
    causes->addWidget(cause(QStringLiteral("camera.fill"), Texts::snapshotCause(r.snapshots.size())));
    causes->addWidget(cause(QStringLiteral("gearshape.fill"), QStringLiteral("File system bookkeeping that belongs to no file")));
    l->addLayout(causes);
    QWidget* c = card(int(Ink::Name::orange), QStringLiteral("Not seen"), formatBytes(Texts::unseenBytes(r)), content);
    c->setObjectName(QStringLiteral("notSeenCard"));
    return c;
}

// One row for each of the other volumes. The total in the card's head comes from
// otherVolumesBytes(), the same figure that sizes the bar's lilac block, and is not added up from
// the rows here.
QWidget* ReconciliationSheet::hidden() {
    const Reconciliation& r = *model_.state().reconciliation;
    auto* content = new QWidget;
    auto* l = new QVBoxLayout(content);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(6);
    l->addWidget(note(QStringLiteral("Separate volumes on the same disk that no scan of your files can reach.")));
    auto* rows = new QVBoxLayout;
    rows->setSpacing(5);
    for (const VolumeSlice& volume : r.otherVolumes()) {
        auto* row = new QHBoxLayout;
        // The name, role and amount differ in font, so they are aligned on the baseline to read as
        // one line of text. The stretch after the role pushes the amounts to the right edge.
        row->addWidget(label(RowLook::decoded(volume.name), Typeface::heavy(12)), 0, Qt::AlignBaseline);
        row->addWidget(label(Texts::describe(volume.role), Typeface::light(11)), 0, Qt::AlignBaseline);
        row->addStretch(1);
        row->addWidget(figure(formatBytes(volume.bytes), Typeface::heavy(12)), 0, Qt::AlignBaseline);
        rows->addLayout(row);
    }
    l->addLayout(rows);
    QWidget* c = card(int(Ink::Name::lilac), words("macOS's hidden volumes"), formatBytes(r.otherVolumesBytes()), content);
    c->setObjectName(QStringLiteral("hiddenCard"));
    return c;
}

// The amount is the container's free space alone. Purgeable bytes are not added to it; the note
// below mentions them.
QWidget* ReconciliationSheet::free() {
    const Reconciliation& r = *model_.state().reconciliation;
    QWidget* c = card(int(Ink::Name::paper), QStringLiteral("Free"), formatBytes(r.containerFree), note(Texts::freeNote(r.purgeable)));
    c->setObjectName(QStringLiteral("freeCard"));
    return c;
}

// The head shows a count where the other cards show bytes. rebuild() calls this only when there is
// at least one snapshot.
QWidget* ReconciliationSheet::snapshots() {
    const Reconciliation& r = *model_.state().reconciliation;
    auto* content = new QWidget;
    auto* l = new QVBoxLayout(content);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(6);
    l->addWidget(note(words("Frozen copies of the disk that keep older versions of changed files. macOS does not report "
                            "how big they are, and it thins its own automatically.")));
    for (const SnapshotInfo& snapshot : r.snapshots) {
        auto* one = new QVBoxLayout;
        one->setSpacing(1);
        one->addWidget(elidedLine(RowLook::decoded(snapshot.name), Typeface::light(10)));
        // The second line depends on limitsShrink alone; the snapshot's name plays no part in it.
        if (snapshot.limitsShrink)
            one->addWidget(label(words("Created by a macOS update. Can't be removed from here."), Typeface::body(11)));
        l->addLayout(one);
    }
    QWidget* c = card(int(Ink::Name::cyan), QStringLiteral("Snapshots"), QString::number(r.snapshots.size()), content);
    c->setObjectName(QStringLiteral("snapshotsCard"));
    return c;
}
