#pragma once
#include "Common/ScreenFactory.h"

#include "cleanup/RemovalMode.h"
#include "util/Uuid.h"

#include <QDialog>

#include <functional>

class AppModel;
class QVBoxLayout;
class ResultPage;
class ReviewPage;
struct CleanupSession;

// The sheet in which one cleanup session is reviewed, confirmed and reported: the review page while the
// session has no report, the result page once it has one. It keeps three values of its own (the removal
// mode, the typed word, whether the stamp has dropped) and reads everything else from the model. A new
// sheet is made for every session; on first show a critical session that frees bytes starts in permanent
// mode.
//
// Keys: Return presses the confirm button (Done on the result page) while it is enabled, also from the word
// field; no other button is a default. Escape and the close button mean Cancel on the review page; on the
// result page Escape does nothing and the close button means Done. Cancel, Done and Rescan clear the
// session and close; a cleanup that runs meanwhile keeps running.
class CleanupSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr QSize sheetSize{660, 620};

    // The model operations the sheet starts; the program binds them to the model, tests count them.
    struct Actions {
        std::function<void(RemovalMode)> runCleanup;
        std::function<void()> undoCleanup;
        std::function<void()> startScan;
    };

    CleanupSheet(AppModel& model, Actions actions, QWidget* parent = nullptr);
    // The actions of the program: the model's runCleanup and undoCleanup, and the window's scan.
    static Actions modelActions(AppModel& model, std::function<void()> startScan);
    // The maker of the window's screen table.
    static ScreenFactory::Maker maker();

    RemovalMode mode() const { return mode_; }
    const QString& typed() const { return typed_; }
    bool stamped() const { return stamped_; }
    void setMode(RemovalMode mode);
    void setTyped(const QString& typed);

    QSize sizeHint() const override { return sheetSize; }

    ReviewPage* reviewPage() const { return review_; }
    ResultPage* resultPage() const { return result_; }

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The session shown, while the model still holds it.
    const CleanupSession* session() const;
    void sync();
    void refreshReview();
    void refreshResult();
    // Clears the session and closes.
    void finish();
    void rescan();

    AppModel& model_;
    Actions actions_;
    Uuid id_;
    RemovalMode mode_ = RemovalMode::trash;
    QString typed_;
    bool stamped_ = false;
    bool appeared_ = false;
    QVBoxLayout* layout_;
    ReviewPage* review_ = nullptr;
    ResultPage* result_ = nullptr;
};
