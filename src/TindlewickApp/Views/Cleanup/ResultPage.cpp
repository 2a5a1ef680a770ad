/*
 * Builds a result page from a computed ResultView and later updates only the parts that can
 * change. The constructor copies the listed outcomes, then makes the header, the list and the
 * footer; rebuildExtras fills the notes under the count and shows or hides the footer's controls.
 * refresh computes the view again and runs rebuildExtras alone, so the stamp, the counter, the
 * confetti and the list rows keep their state. Clicks leave the page as signals, and a changed
 * session shows only after refresh is called.
 */
#include "Cleanup/ResultPage.h"

#include "core/DisplayName.h"

#include "Cleanup/CardListModel.h"
#include "Cleanup/Confetti.h"
#include "Cleanup/CountUp.h"
#include "Cleanup/OutcomeRowDelegate.h"
#include "Cleanup/SheetCards.h"
#include "Cleanup/SheetFooter.h"
#include "Cleanup/StampView.h"
#include "widgets/SymbolIcon.h"

#include "widgets/BrutalButton.h"
#include "widgets/BrutalCard.h"
#include "widgets/Painting.h"
#include "widgets/StripedBar.h"
#include "widgets/Typeface.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QVBoxLayout>

namespace {

using SheetCards::plainLabel;

// A card holding an optional symbol and one plain-text line, padded h by v inside its face.
QWidget* chip(const QString& symbol, const QString& text, const QFont& font, Ink::Name fill, double radius, int h, int v,
              QWidget* parent) {
    auto* card = new BrutalCard(fill, radius, 2.5, 3, 0, parent);
    card->setObjectName(QStringLiteral("chip"));
    auto* row = new QHBoxLayout;
    row->setContentsMargins(h, v, h, v);
    row->setSpacing(6);
    // An empty symbol leaves the icon out, and its spacing with it; the restored line uses this.
    if (!symbol.isEmpty()) row->addWidget(new SymbolIcon(symbol, 13, card));
    row->addWidget(plainLabel(text, font, card));
    auto* outer = new QVBoxLayout(card);
    outer->setContentsMargins(card->contentsMargins());
    outer->addLayout(row);
    // Keeps the card at the size of its content instead of letting a layout stretch it.
    card->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return card;
}

} // namespace

ResultPage::ResultPage(const CleanupReport& report, const CleanupSession& session, const ResultView::ModelValues& model,
                       bool stamped, QWidget* parent)
    : QWidget(parent), view_(resultView(report, session, model)) {
    // The page keeps the outcomes it lists and no more: a run of many items reports them all, and listing
    // them does not wait for all of them to be copied.
    auto listed = std::make_shared<std::vector<CleanupOutcome>>();
    listed->reserve(view_.rows.size());
    // view_.rows holds indexes into report.outcomes in display order. For outcomes done, failed,
    // skipped it is 1, 2, 0, so list row 0 shows outcomes[1]. From here on a row number refers to
    // listed_, not to the report.
    for (const std::size_t row : view_.rows) listed->push_back(report.outcomes[row]);
    // Shared as const from now on. The local pointer is empty after the move, so the code below
    // must use listed_.
    listed_ = std::move(listed);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    // Header, with the confetti behind it.
    header_ = new QWidget(this);
    auto* header = new QVBoxLayout(header_);
    header->setContentsMargins(22, 0, 22, 0);
    header->setSpacing(6);
    // Decided once, here: without confetti the pointer stays null, and refresh does not create it
    // later, so users of confetti() must expect null.
    if (view_.confetti) {
        confetti_ = new Confetti(header_);
        // Kept out of the header's layout, so it takes no room there, and put at the bottom of the
        // stacking order so that the stamp and the count draw over it.
        confetti_->lower();
    }
    stamp_ = new StampView(view_.stamp, view_.stampFill, stamped, header_);
    header->addWidget(stamp_);
    auto* count = new QHBoxLayout;
    count->setSpacing(8);
    count->addStretch(1);
    countUp_ = new CountUp(view_.countTo, 1.1, header_);
    countUp_->setFont(Typeface::display(34));
    count->addWidget(countUp_);
    count->addWidget(plainLabel(view_.countWord, Typeface::display(22), header_));
    count->addStretch(1);
    header->addLayout(count);
    // A container of its own, so that rebuildExtras can empty it without touching the stamp and
    // the counter above.
    extras_ = new QWidget(header_);
    extrasLayout_ = new QVBoxLayout(extras_);
    extrasLayout_->setContentsMargins(0, 0, 0, 0);
    extrasLayout_->setSpacing(6);
    header->addWidget(extras_);
    page->addWidget(header_);

    // The outcome rows, painted lazily: a contents-only folder gives one outcome per child.
    list_ = SheetCards::cardList(this);
    // The model's callback holds its own reference, as the delegate does. The page's members are
    // destroyed before its child widgets, so a callback that reached through the page could read a
    // listed_ that is already gone.
    const auto shared = listed_;
    rows_ = new CardListModel(int(shared->size()), [shared](int row) {
        return displayName((*shared)[std::size_t(row)].path);
    }, list_);
    list_->setModel(rows_);
    list_->setItemDelegate(new OutcomeRowDelegate(listed_, list_));
    // The list alone has a stretch factor, so it takes the spare height while the header and the
    // footer keep theirs.
    page->addWidget(list_, 1);

    // Footer.
    auto* footer = new QHBoxLayout;
    auto* ground = new SheetFooter(footer, this);
    undo_ = new BrutalButton(QStringLiteral("Undo"), Ink::Name::cyan, std::nullopt, false, ground);
    rescan_ = new BrutalButton(QStringLiteral("Rescan"), Ink::Name::paper, std::nullopt, false, ground);
    done_ = new BrutalButton(QStringLiteral("Done"), Ink::Name::mint, std::nullopt, false, ground);
    footer->addWidget(undo_);
    undoRunning_ = new QWidget(ground);
    auto* running = new QHBoxLayout(undoRunning_);
    running->setContentsMargins(0, 0, 0, 0);
    running->setSpacing(10);
    auto* bar = new StripedBar(undoRunning_);
    bar->setFixedSize(90, 16);
    running->addWidget(bar);
    running->addWidget(plainLabel(QStringLiteral("Putting items back…"), Typeface::heavy(12), undoRunning_));
    footer->addWidget(undoRunning_);
    footer->addStretch(1);
    footer->addWidget(rescan_);
    footer->addWidget(done_);
    connect(undo_, &QAbstractButton::clicked, this, &ResultPage::undoRequested);
    connect(rescan_, &QAbstractButton::clicked, this, &ResultPage::rescanRequested);
    connect(done_, &QAbstractButton::clicked, this, &ResultPage::doneRequested);
    page->addWidget(ground);

    // Has to come last: it reads view_ and touches the extras layout, Undo, the running line and
    // Rescan, which must all exist by now.
    rebuildExtras();
}

void ResultPage::stamp() { stamp_->stamp(); }

void ResultPage::refresh(const CleanupSession& session, const ResultView::ModelValues& model) {
    // The session keeps its report for as long as the page shows it.
    if (!session.report) return;
    // Replaces the whole view, rows included. listed_ still matches, because the row order depends
    // on the report's outcomes alone and not on the session or the model.
    view_ = resultView(*session.report, session, model);
    rebuildExtras();
}

void ResultPage::rebuildExtras() {
    while (QLayoutItem* item = extrasLayout_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // deleteLater waits for the event loop, so without hiding it the old widget would stay
            // visible among the new ones until then.
            w->hide();
            w->deleteLater();
        }
        delete item->layout();
        delete item;
    }
    const auto centred = [this](QWidget* w) { extrasLayout_->addWidget(w, 0, Qt::AlignHCenter); };
    if (view_.levelUp)
        centred(chip(QStringLiteral("arrow.up.circle.fill"), *view_.levelUp, Typeface::heavy(13), Ink::Name::lilac, 8, 12,
                     5, extras_));
    if (!view_.chips.empty()) {
        // The chips sit in a widget rather than in a bare layout, so the loop above can hide and
        // delete the row together with its chips on the next rebuild.
        auto* row = new QWidget(extras_);
        auto* chips = new QHBoxLayout(row);
        chips->setContentsMargins(0, 0, 0, 0);
        chips->setSpacing(8);
        for (const auto& c : view_.chips) chips->addWidget(chip(c.symbol, c.title, Typeface::heavy(12), Ink::Name::orange, 8, 10, 4, row));
        centred(row);
    }
    if (view_.showsTrashNote) {
        QLabel* note = plainLabel(ResultView::trashNote, Typeface::body(12), extras_);
        note->setWordWrap(true);
        note->setAlignment(Qt::AlignHCenter);
        // Added without an alignment, unlike the chips: the label then spans the full width, wraps
        // there and centres its own text.
        extrasLayout_->addWidget(note);
    }
    if (view_.restoredLine) centred(chip(QString(), *view_.restoredLine, Typeface::heavy(13), Ink::Name::cyan, 4, 10, 4, extras_));
    if (view_.recordingProblem) {
        QLabel* problem = plainLabel(*view_.recordingProblem, Typeface::heavy(12), extras_);
        problem->setWordWrap(true);
        problem->setAlignment(Qt::AlignHCenter);
        extrasLayout_->addWidget(problem);
    }
    if (view_.undoWithheld) {
        QLabel* withheld = plainLabel(*view_.undoWithheld, Typeface::body(12), extras_);
        withheld->setWordWrap(true);
        withheld->setAlignment(Qt::AlignHCenter);
        extrasLayout_->addWidget(withheld);
    }
    // The old items have already been taken out, so the count covers new ones only. When there are
    // none, hiding the container also removes its spacing from the header.
    extras_->setVisible(extrasLayout_->count() > 0);
    // Undo, the running line and Rescan each follow their own flag; Done has none and stays
    // available throughout.
    undo_->setVisible(view_.undo);
    undoRunning_->setVisible(view_.undoing);
    rescan_->setVisible(view_.rescan);
}
