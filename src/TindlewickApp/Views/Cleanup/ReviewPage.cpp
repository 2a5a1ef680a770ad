/*
 * Builds all widgets once in the constructor; afterwards refresh() only changes texts, colours,
 * visibility and enabled state, taking them from a ReviewFooter that ReviewRules works out. Clicks
 * and edits leave as signals and change no mode here: a newly chosen mode shows once the owner
 * calls refresh() with it. The footer's texts, the confirm button's title and the selected mode
 * are unset until then, so the first refresh() belongs before the page is shown.
 */
#include "Cleanup/ReviewPage.h"

#include "core/DisplayName.h"

#include "Cleanup/CardListModel.h"
#include "Cleanup/ItemCardDelegate.h"
#include "Cleanup/ModeButton.h"
#include "Cleanup/SheetCards.h"
#include "Cleanup/SheetFooter.h"

#include "core/Style.h"
#include "widgets/BrutalButton.h"
#include "widgets/Painting.h"
#include "widgets/StripedBar.h"
#include "widgets/Typeface.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

using SheetCards::plainLabel;

ReviewPage::ReviewPage(const CleanupSession& session, QWidget* parent)
    : QWidget(parent), plan_(session.plan) {
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    // Header.
    auto* header = new QVBoxLayout;
    header->setContentsMargins(22, 22, 22, 12);
    header->setSpacing(4);
    header->addWidget(plainLabel(QStringLiteral("Review before it goes"), Typeface::display(38), this));
    summary_ = plainLabel(ReviewRules::summary(*plan_), Typeface::body(13), this);
    header->addWidget(summary_);
    page->addLayout(header);

    // The cards, painted lazily: a plan can hold many thousands of items.
    list_ = SheetCards::cardList(this);
    list_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    // The closure holds its own share of the plan, so the row names do not depend on the page's
    // member.
    const auto plan = plan_;
    // Rows run through the items first and then the refused entries: with 3 items and 2 refused,
    // row 3 is blocked[0] and row 4 is blocked[1].
    rows_ = new CardListModel(int(plan->items.size() + plan->blocked.size()), [plan](int row) {
        const std::size_t r = std::size_t(row);
        return displayName(r < plan->items.size() ? plan->items[r].path : plan->blocked[r - plan->items.size()].path);
    }, list_);
    list_->setModel(rows_);
    list_->setItemDelegate(new ItemCardDelegate(plan_, list_));
    page->addWidget(list_, 1);

    // Footer.
    auto* footer = new QVBoxLayout;
    footer->setSpacing(10);
    // The footer widget takes over this layout while it is still empty. What is added to it below
    // lands inside the padding, which is why those widgets have the footer widget as their parent.
    auto* ground = new SheetFooter(footer, this);

    modes_ = new QWidget(ground);
    auto* modes = new QHBoxLayout(modes_);
    modes->setContentsMargins(0, 0, 0, 0);
    modes->setSpacing(12);
    trash_ = new ModeButton(RemovalMode::trash, QStringLiteral("Move to Trash"), QStringLiteral("Undo anytime"),
                            Ink::Name::lilac, modes_);
    permanent_ = new ModeButton(RemovalMode::permanent, QStringLiteral("Delete for good"), QStringLiteral("No undo"),
                                Ink::Name::red, modes_);
    modes->addWidget(trash_, 1);
    modes->addWidget(permanent_, 1);
    footer->addWidget(modes_);
    connect(trash_, &QAbstractButton::clicked, this, [this] { emit modeChosen(RemovalMode::trash); });
    connect(permanent_, &QAbstractButton::clicked, this, [this] { emit modeChosen(RemovalMode::permanent); });

    freeSpace_ = plainLabel(QString(), Typeface::heavy(12), ground);
    freeSpace_->setWordWrap(true);
    footer->addWidget(freeSpace_);
    critical_ = plainLabel(QString(), Typeface::body(12), ground);
    critical_->setWordWrap(true);
    footer->addWidget(critical_);

    wordRow_ = new QWidget(ground);
    auto* wordRow = new QHBoxLayout(wordRow_);
    wordRow->setContentsMargins(0, 0, 0, 0);
    wordRow->setSpacing(8);
    wordRow->addWidget(plainLabel(ReviewRules::wordPrompt, Typeface::heavy(12), wordRow_));
    word_ = new QLineEdit(wordRow_);
    word_->setPlaceholderText(ReviewRules::word);
    word_->setFont(Typeface::body(13));
    word_->setFixedWidth(130);
    word_->setFrame(false);
    word_->setStyleSheet(QStringLiteral("QLineEdit { background: white; color: black; border: %1px solid %2;"
                                        " border-radius: 13px; padding: 5px 10px; }")
                             .arg(Style::borderWidth(2.5))
                             .arg(Painting::color(Ink::black()).name()));
    wordRow->addWidget(word_);
    wordRow->addStretch(1);
    footer->addWidget(wordRow_);
    // textEdited fires for the user's edits but not for setText(), so refresh() can write the
    // field without sending typedChanged back to the owner.
    connect(word_, &QLineEdit::textEdited, this, &ReviewPage::typedChanged);

    auto* buttons = new QHBoxLayout;
    cancel_ = new BrutalButton(QStringLiteral("Cancel"), Ink::Name::paper, std::nullopt, false, ground);
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    bar_ = new StripedBar(ground);
    bar_->setFixedSize(90, 16);
    buttons->addWidget(bar_);
    go_ = new BrutalButton(QString(), Ink::Name::mint, std::nullopt, false, ground);
    buttons->addWidget(go_);
    footer->addLayout(buttons);
    connect(cancel_, &QAbstractButton::clicked, this, &ReviewPage::cancelled);
    // The guard reads the state stored by the last refresh(). Before the first one goEnabled has
    // its default of false, so a click then confirms nothing.
    connect(go_, &QAbstractButton::clicked, this, [this] {
        if (footer_.goEnabled) emit confirmed();
    });
    page->addWidget(ground);
}

ModeButton* ReviewPage::modeButton(RemovalMode mode) const { return mode == RemovalMode::trash ? trash_ : permanent_; }

// The session must carry the plan the page was built with, since the summary and the list are not
// rebuilt here. The result is stored because footer() and the confirm button's guard read it
// later.
void ReviewPage::refresh(const CleanupSession& session, RemovalMode mode, const QString& typed, uint64_t volumeFree) {
    footer_ = ReviewRules::footer(session, mode, typed, volumeFree);
    modes_->setVisible(footer_.showsModes);
    trash_->setSelected(mode == RemovalMode::trash);
    permanent_->setSelected(mode == RemovalMode::permanent);
    freeSpace_->setVisible(footer_.freeSpaceLine.has_value());
    freeSpace_->setText(footer_.freeSpaceLine.value_or(QString()));
    critical_->setVisible(footer_.criticalLine.has_value());
    critical_->setText(footer_.criticalLine.value_or(QString()));
    wordRow_->setVisible(footer_.showsWordRow);
    // setText() moves the cursor to the end and clears the field's undo history, so it is skipped
    // when the text already matches. Otherwise correcting a letter in the middle of the word would
    // throw the cursor to the end.
    if (word_->text() != typed) word_->setText(typed);
    bar_->setVisible(footer_.showsBar);
    go_->setText(footer_.goTitle);
    go_->setFill(footer_.goFill);
    go_->setEnabled(footer_.goEnabled);
    // The title changes length between modes and sizes, so the layout is told to ask for the
    // button's size again.
    go_->updateGeometry();
}
