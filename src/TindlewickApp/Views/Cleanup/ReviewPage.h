#pragma once
#include "Model/CleanupSession.h"
#include "Cleanup/ReviewRules.h"

#include <QWidget>

#include <memory>

class BrutalButton;
class CardListModel;
class ModeButton;
class QLabel;
class QLineEdit;
class QListView;
class StripedBar;

// The review page of the cleanup sheet: what will go and what was refused, the choice between the Trash
// and deleting for good, the free space before and after, the typed word where one is needed, "Cancel" and
// the confirm button. It shows what refresh() is given; the choices go out as signals.
class ReviewPage : public QWidget {
    Q_OBJECT
public:
    ReviewPage(const CleanupSession& session, QWidget* parent = nullptr);

    void refresh(const CleanupSession& session, RemovalMode mode, const QString& typed, uint64_t volumeFree);

    const ReviewFooter& footer() const { return footer_; }
    QLabel* summaryLabel() const { return summary_; }
    QListView* list() const { return list_; }
    ModeButton* modeButton(RemovalMode mode) const;
    QLineEdit* wordField() const { return word_; }
    BrutalButton* cancelButton() const { return cancel_; }
    BrutalButton* goButton() const { return go_; }
    StripedBar* bar() const { return bar_; }
    QLabel* freeSpaceLabel() const { return freeSpace_; }
    QLabel* criticalLabel() const { return critical_; }
    QWidget* wordRow() const { return wordRow_; }

signals:
    void modeChosen(RemovalMode mode);
    void typedChanged(const QString& typed);
    void confirmed();
    void cancelled();

private:
    std::shared_ptr<const CleanupPlan> plan_;
    ReviewFooter footer_;
    QLabel* summary_;
    QListView* list_;
    CardListModel* rows_;
    QWidget* modes_;
    ModeButton* trash_;
    ModeButton* permanent_;
    QLabel* freeSpace_;
    QLabel* critical_;
    QWidget* wordRow_;
    QLineEdit* word_;
    BrutalButton* cancel_;
    StripedBar* bar_;
    BrutalButton* go_;
};
