/*
 * Switches between a placeholder and the list of old files, depending on whether the model holds a
 * result. Showing the placeholder leads to searchRequested, which starts the model's search; the
 * model's change signal then rebuilds the rows and swaps the page.
 */
#include "Lists/OldFilesView.h"

#include "Model/AppModel.h"
#include "Lists/SectionedList.h"
#include "Lists/StripedPlaceholder.h"
#include "Lists/SuggestionRowsSource.h"
#include "Lists/TiltedNote.h"

#include <QStackedLayout>
#include <QTimer>

OldFilesView::OldFilesView(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model),
      source_(std::make_unique<SuggestionRowsSource>(model, SuggestionRowsSource::Kind::old)),
      pages_(new QStackedLayout(this)),
      placeholder_(new StripedPlaceholder(QStringLiteral("Dusting off old files"), QSize(200, 18))),
      list_(new SectionedList),
      nothing_(new TiltedNote(QStringLiteral("Nothing dusty"), 26,
                              QStringLiteral("No file over 50 MB has sat untouched for a year."), 14, -2)) {
    pages_->addWidget(placeholder_);
    pages_->addWidget(list_);
    list_->setSource(source_.get());
    list_->setOverlay(nothing_);

    // The ask runs after the placeholder's show has finished, on the GUI thread, once per showing.
    connect(placeholder_, &StripedPlaceholder::shown, this,
            [this] { QTimer::singleShot(0, this, &OldFilesView::searchRequested); });
    connect(this, &OldFilesView::searchRequested, &model_, [this] { model_.findOldFiles(); });
    connect(&model_, &AppModel::changed, this, [this](AppState::Field f) {
        switch (f) {
        // The rows are rebuilt before sync() may bring the list to the front, so it appears with
        // the new result.
        case AppState::Field::oldFiles: list_->rebuild(); sync(); break;
        // A selection change alters neither rows nor heights, so a repaint is enough and the
        // scroll position stays.
        case AppState::Field::selected: list_->refresh(); break;
        default: break;
        }
    });
    sync();
}

// The source is a member and is destroyed before QWidget deletes the child list, so the list must
// let go of it first.
OldFilesView::~OldFilesView() { list_->setSource(nullptr); }

void OldFilesView::sync() {
    const auto& old = model_.state().oldFiles;
    pages_->setCurrentWidget(old ? static_cast<QWidget*>(list_) : placeholder_);
    // No result yet and an empty result differ: the note needs a result that holds no files.
    nothing_->setVisible(old && old->empty());
}
