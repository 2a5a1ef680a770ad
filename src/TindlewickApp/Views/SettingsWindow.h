#pragma once
#include <QWidget>

class AppModel;

// The settings window, sharing the main window's model. The Quick Sweep settings take its place later.
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    explicit SettingsWindow(AppModel& model, QWidget* parent = nullptr);

private:
    AppModel& model_;
};
