#pragma once
#include <QWidget>

class AppModel;
class QLabel;
struct ShellContext;

// The orange strip that says file access is limited (only inside a sandbox) and opens the settings.
class AccessBanner : public QWidget {
    Q_OBJECT
public:
    explicit AccessBanner(AppModel& model, QWidget* parent = nullptr);
    QString text() const;

private:
    void refresh();
    AppModel& model_;
    QLabel* message_;
};
