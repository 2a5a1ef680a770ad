/*
 * Runs the dialog for one cleanup session. The model's changed signal leads to sync(), which
 * builds the review page, swaps it for the result page once the session has a report, and from
 * then on only refreshes that page. Input flows the other way, through setMode(), setTyped() and
 * the actions. After construction the session is read through session(), which compares ids, so a
 * different session in the model is not shown here. Cancel, Done and Rescan all go through
 * finish().
 */
#include "Cleanup/CleanupSheet.h"

#include "Cleanup/ResultPage.h"
#include "Cleanup/ReviewPage.h"
#include "Common/ShellContext.h"

#include "Model/AppModel.h"
#include "widgets/BrutalButton.h"
#include "widgets/Painting.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

using Field = AppState::Field;

CleanupSheet::CleanupSheet(AppModel& model, Actions actions, QWidget* parent)
    : QDialog(parent), model_(model), actions_(std::move(actions)) {
    setWindowModality(Qt::WindowModal);
    // Its designed height where the window has room; the review list takes what less it is given.
    setFixedWidth(sheetSize.width());
    setWindowTitle(QStringLiteral("Tindlewick"));
    // Must be set before sync() runs below, because session() finds nothing until the ids match.
    if (const auto& session = model_.state().session) id_ = session->id;
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    connect(&model_, &AppModel::changed, this, [this](Field f) {
        switch (f) {
        case Field::session: sync(); break;
        case Field::volumeFree: refreshReview(); break;
        case Field::cleanedBytes: case Field::newBadges: case Field::needsRescan: refreshResult(); break;
        default: break;
        }
    });
    sync();
}

CleanupSheet::Actions CleanupSheet::modelActions(AppModel& model, std::function<void()> startScan) {
    // The callbacks may outlive the model; the guard then turns them into no-ops.
    QPointer<AppModel> guard(&model);
    Actions a;
    a.runCleanup = [guard](RemovalMode mode) {
        if (guard) guard->runCleanup(mode);
    };
    a.undoCleanup = [guard] {
        if (guard) guard->undoCleanup();
    };
    a.startScan = std::move(startScan);
    return a;
}

ScreenFactory::Maker CleanupSheet::maker() {
    return [](ShellContext& context, const ScreenFactory::Arguments&, QWidget* parent) -> QWidget* {
        return new CleanupSheet(context.model, modelActions(context.model, context.operations.startScan), parent);
    };
}

// The pointer leads into the model's own state, so fetch it again after any call that may change
// the session.
const CleanupSession* CleanupSheet::session() const {
    const auto& session = model_.state().session;
    return session && session->id == id_ ? &*session : nullptr;
}

void CleanupSheet::sync() {
    const CleanupSession* s = session();
    if (!s) return;  // the window closes a sheet whose session is gone
    if (!s->report) {
        if (!review_) {
            review_ = new ReviewPage(*s, this);
            layout_->addWidget(review_);
            connect(review_, &ReviewPage::modeChosen, this, &CleanupSheet::setMode);
            connect(review_, &ReviewPage::typedChanged, this, &CleanupSheet::setTyped);
            connect(review_, &ReviewPage::cancelled, this, &CleanupSheet::finish);
            connect(review_, &ReviewPage::confirmed, this, [this] {
                if (actions_.runCleanup) actions_.runCleanup(mode_);
            });
        }
        refreshReview();
        return;
    }
    // The result page is built once; later session changes, such as those after an undo, only
    // refresh it.
    if (result_) return refreshResult();
    const CleanupSession& shown = *s;
    result_ = new ResultPage(*shown.report, shown, {model_.state().cleanedBytes, model_.state().newBadges,
                                                    model_.state().needsRescan},
                             stamped_, this);
    connect(result_, &ResultPage::undoRequested, this, [this] {
        if (actions_.undoCleanup) actions_.undoCleanup();
    });
    connect(result_, &ResultPage::rescanRequested, this, &CleanupSheet::rescan);
    connect(result_, &ResultPage::doneRequested, this, &CleanupSheet::finish);
    if (review_) {
        layout_->removeWidget(review_);
        review_->hide();
        // Deletion is deferred because this can run beneath a signal of the review page itself.
        // Clearing the pointer makes refreshReview() skip the page at once.
        review_->deleteLater();
        review_ = nullptr;
    }
    layout_->addWidget(result_);
    // A sheet that is not visible yet leaves the stamp to showEvent(); the flag keeps it from
    // dropping twice.
    if (isVisible() && !stamped_) {
        stamped_ = true;
        result_->stamp();
    }
}

void CleanupSheet::refreshReview() {
    if (const CleanupSession* s = session(); s && review_) review_->refresh(*s, mode_, typed_, model_.state().volumeFree);
}

void CleanupSheet::refreshResult() {
    const CleanupSession* s = session();
    if (!s || !result_) return;
    result_->refresh(*s, {model_.state().cleanedBytes, model_.state().newBadges, model_.state().needsRescan});
}

void CleanupSheet::setMode(RemovalMode mode) {
    mode_ = mode;
    refreshReview();
}

void CleanupSheet::setTyped(const QString& typed) {
    typed_ = typed;
    refreshReview();
}

void CleanupSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A sheet that is hidden and shown again keeps the mode the user chose.
    if (appeared_) return;
    appeared_ = true;
    // Only on appearance: the critical flag is not watched afterwards.
    if (const CleanupSession* s = session(); s && !s->report) setMode(ReviewRules::initialMode(*s));
    if (result_ && !stamped_) {
        stamped_ = true;
        result_->stamp();
    }
}

void CleanupSheet::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // The result page's button comes first. The key is consumed even when the button is
        // disabled, so QDialog's own default-button handling does not see it.
        BrutalButton* confirm = result_ ? result_->doneButton() : review_ ? review_->goButton() : nullptr;
        if (confirm && confirm->isEnabled() && confirm->isVisible()) confirm->click();
        return;
    }
    if (key == Qt::Key_Escape) {
        if (!result_) reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CleanupSheet::reject() { finish(); }

void CleanupSheet::finish() {
    // Clearing the session may cause the sheet to be deleted, so members are touched afterwards
    // only if the guard still holds. The base class's reject() is called by name because the
    // override would lead back here.
    QPointer<CleanupSheet> alive(this);
    if (session()) model_.setSession(std::nullopt);
    if (alive && isVisible()) QDialog::reject();
}

void CleanupSheet::rescan() {
    // Copied before finish(), after which the sheet and its actions_ may be gone.
    const auto startScan = actions_.startScan;
    finish();
    if (startScan) startScan();
}

void CleanupSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Painting::color(Ink::canvas()));
}
