#pragma once
#include "Model/RulesStatus.h"

#include <QString>
#include <QWidget>

class AppModel;
class DesktopActions;
class QLabel;
class QAbstractButton;

// The strip that tells the user their rules file has problems: the loader's texts, the file's path and
// "Show in Folder". Shown whenever the file could not be read (then nothing is removed) or some of its
// rules were dropped. Give it its parent when it is made: it shows and hides itself.
class RulesBanner : public QWidget {
    Q_OBJECT
public:
    RulesBanner(AppModel& model, DesktopActions& desktop, QWidget* parent = nullptr);

    // The banner's heading and its lines (one per problem), for a status; nothing to say without one.
    static QString heading(const RulesStatus& status);
    QString text() const;
    QString pathText() const;
    QAbstractButton* showButton() const { return show_; }

private:
    void refresh();
    AppModel& model_;
    DesktopActions& desktop_;
    QLabel* heading_;
    QLabel* problems_;
    QLabel* path_;
    QAbstractButton* show_;
};
