#pragma once
#include <QWidget>

#include <functional>

class AppModel;

// The main window "Tindlewick", at least 960 by 620. Its first showing opens the index left by an earlier
// scan and then runs `onFirstShown` (the program hands it the URL it was started with). Ctrl+, opens the
// settings window. The explorer's screens take its place later; until then it says what the model holds.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumWidth = 960;
    static constexpr int minimumHeight = 620;

    MainWindow(AppModel& model, std::function<void()> openSettings, QWidget* parent = nullptr);

    void setOnFirstShown(std::function<void()> fn) { onFirstShown_ = std::move(fn); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    AppModel& model_;
    std::function<void()> onFirstShown_;
    bool shown_ = false;
    class QLabel* status_ = nullptr;
};
