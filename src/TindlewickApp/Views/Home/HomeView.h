#pragma once
#include "Home/HomePlan.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class AppModel;
class BreathingRing;
class DesktopActions;
class QBoxLayout;
class QScrollArea;
class QVBoxLayout;

// The first tab: the free-space hero, the Quick Sweep offer, then either the critical layout (the Trash,
// the items that need a decision, the user's biggest files) or the everyday one (level, quests, the same
// lists and the badges). It keeps nothing of its own: every change of the model makes a new plan, and the
// column is rebuilt only when the plan differs (the ring alone follows the volume numbers in place).
class HomeView : public QWidget {
    Q_OBJECT
public:
    HomeView(AppModel& model, DesktopActions& desktop, QWidget* parent = nullptr);

    const HomePlan& plan() const { return plan_; }
    // How many times the column was built.
    int builds() const { return builds_; }
    QScrollArea* scrollArea() const { return scroll_; }
    // Makes a new plan and rebuilds when it differs from the one shown. Changes of the model are answered
    // by one refresh each time the event loop comes round, except between the view's first showing and its
    // first paint, when each is answered at once. The column is first built as the view is first shown,
    // before that frame is painted, also while the model holds its analyses: that frame shows it.
    void refresh();
    // The home folder used to shorten the biggest files' folders (the user's own unless set).
    void setHome(std::string home);

    // The biggest files' rows a build made before the first paint makes at once; the rest lie below the fold
    // of the usual window and are made once that frame is on screen.
    static constexpr size_t biggestRowsAtOnce = 4;

    static constexpr std::chrono::milliseconds scrollDelay{150};
    // How long the scroll to the needs-your-call list takes.
    static constexpr double scrollGlide = 0.35;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    HomePlan makePlan() const;
    void answerChanges();
    void rebuild();
    void scrollIfAsked();
    // A part made later holds its place with a stand-in of its height, so the column (and the scroll bar) is
    // laid out as it will be; `make` makes the widgets that take the stand-in's place in `box`.
    void later(QWidget* stand, QBoxLayout* box, std::function<std::vector<QWidget*>()> make);
    // Makes the parts left for later: those the viewport shows (or all when `all`) in place of their stand-ins.
    void makeLaterParts(bool all);
    QWidget* hero();
    QWidget* quickSweepOffer();
    QWidget* shortcutUnavailable();
    QWidget* emptyTrashRow();
    QWidget* needsCallList();
    QWidget* biggestMineList();
    QWidget* levelCard();
    QWidget* questList();
    QWidget* badgeRow();

    AppModel& model_;
    DesktopActions& desktop_;
    std::string home_;
    HomePlan plan_;
    int builds_ = 0;
    bool refreshPending_ = false;
    // Whether the column has been painted: until then, changes are answered at once (see the constructor).
    bool painted_ = false;
    // While the model holds its analyses for the window's first frame, the column shows what is known (the
    // ring, "sizing things up") and a scroll request waits for the release.
    bool waitingForFirstFrame_ = false;
    // Whether the build under way may leave its parts below the fold for later (only before the first paint).
    bool deferring_ = false;
    struct LaterPart {
        QPointer<QWidget> stand;
        QBoxLayout* box;
        std::function<std::vector<QWidget*>()> make;
    };
    std::vector<LaterPart> laterParts_;
    QScrollArea* scroll_;
    QPointer<QWidget> column_;
    QPointer<BreathingRing> ring_;
    // What last triggered the scroll request: report presence and the count of items needing a decision.
    std::optional<std::pair<bool, size_t>> scrollKey_;
};
