/*
 * Switches between two stacked pages, an introduction and the results, by what the model holds. A
 * press on "Find duplicates" goes through findRequested to the model; the model's `changed` signal
 * then drives sync and the list. The list reads its rows from a source that this view owns, so the
 * source must be detached before it is destroyed.
 */
#include "Lists/DuplicatesView.h"

#include "Model/AppModel.h"
#include "Lists/SectionedList.h"
#include "Lists/StatSticker.h"
#include "Lists/TiltedNote.h"
#include "Lists/TwinRowsSource.h"
#include "Lists/TwinTexts.h"
#include "core/FormatBytes.h"
#include "widgets/BrutalButton.h"
#include "widgets/StripedBar.h"
#include "widgets/Typeface.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

// Most widgets are created without a parent; adding them to the layouts and pages below gives them
// one, which then deletes them.
DuplicatesView::DuplicatesView(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), source_(std::make_unique<TwinRowsSource>(model)),
      pages_(new QStackedLayout(this)), intro_(new QWidget),
      find_(new BrutalButton(QStringLiteral("Find duplicates"), Ink::Name::cyan)), bar_(new StripedBar),
      status_(new QLabel), results_(new QWidget), sticker_(new StatSticker({}, {}, Ink::Name::cyan, -1.5)),
      again_(new BrutalButton(QStringLiteral("Search again"), Ink::Name::paper, std::nullopt, true)),
      list_(new SectionedList),
      noTwins_(new TiltedNote(QStringLiteral("No twins found"), 24, QString(), 10, -3)) {
    auto* title = new QLabel(QStringLiteral("Find twins"));
    title->setFont(Typeface::display(34));
    auto* text = new QLabel(TwinTexts::introduction());
    text->setFont(Typeface::body(12));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignHCenter);
    // A wrapped label centred in a column gets only its hinted size: give it its width and the height that
    // width needs.
    text->setFixedWidth(320);
    text->setMinimumHeight(text->heightForWidth(320));
    bar_->setFixedSize(240, 20);
    status_->setFont(Typeface::body(11));
    // Plain text keeps QLabel from guessing that a text is rich text and reading its characters as
    // markup.
    for (QLabel* l : {title, text, status_}) l->setTextFormat(Qt::PlainText);
    auto* intro = new QVBoxLayout(intro_);
    intro->setSpacing(14);
    intro->addStretch(1);
    // The element type is spelled out because the pointers have different classes, from which the
    // loop could deduce no common type.
    for (QWidget* w : std::initializer_list<QWidget*>{title, text, bar_, status_, find_})
        intro->addWidget(w, 0, Qt::AlignHCenter);
    intro->addStretch(1);

    auto* summary = new QHBoxLayout;
    summary->setContentsMargins(12 - 8, 12 - 8, 12, 12 - 8);  // the sticker keeps 8 points of room for tilt
    summary->addWidget(sticker_, 0, Qt::AlignVCenter);
    summary->addStretch(1);
    summary->addWidget(again_, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout(results_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(summary);
    column->addWidget(list_, 1);

    pages_->addWidget(intro_);
    pages_->addWidget(results_);
    // The list gets a bare pointer; ownership stays with source_.
    list_->setSource(source_.get());
    list_->setOverlay(noTwins_);

    // The button only emits the signal, and the next connection starts the search, so emitting
    // findRequested by other means starts one as well.
    connect(find_, &QAbstractButton::clicked, this, &DuplicatesView::findRequested);
    connect(this, &DuplicatesView::findRequested, &model_, [this] { model_.findDuplicates(); });
    // Dropping the groups leads back to the introduction; it starts no search by itself.
    connect(again_, &QAbstractButton::clicked, this, [this] { model_.setDupGroups(std::nullopt); });
    connect(&model_, &AppModel::changed, this, [this](AppState::Field f) {
        switch (f) {
        // New groups mean new rows, so the list is rebuilt; a changed selection below only needs
        // the existing rows refreshed.
        case AppState::Field::dupGroups: list_->rebuild(); sync(); break;
        case AppState::Field::dupStatus: sync(); break;
        case AppState::Field::selected: list_->refresh(); break;
        default: break;
        }
    });
    sync();
}

// Members are destroyed before QWidget deletes its children, so source_ is gone while list_ still
// lives. Detaching it here keeps the list from holding a dangling pointer.
DuplicatesView::~DuplicatesView() { list_->setSource(nullptr); }

void DuplicatesView::sync() {
    const AppState& s = model_.state();
    // No groups at all and an empty set of groups differ: without a value the introduction shows,
    // while an empty result shows the results page with the "No twins found" note.
    pages_->setCurrentWidget(s.dupGroups ? results_ : intro_);
    const bool searching = s.dupStatus.has_value();
    bar_->setVisible(searching);
    status_->setVisible(searching);
    // The button gives way to the bar and the status during a search, so a second one cannot be
    // started by clicking it.
    find_->setVisible(!searching);
    if (searching) status_->setText(QString::fromStdString(*s.dupStatus));
    if (s.dupGroups) {
        sticker_->setValue(formatBytes(TwinTexts::wastedTotal(*s.dupGroups)));
        sticker_->setLabel(TwinTexts::stickerLabel(*s.dupGroups));
        noTwins_->setVisible(s.dupGroups->empty());
    }
}
