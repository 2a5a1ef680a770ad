#pragma once
#include <QWidget>

class BrutalButton;

// Every control of the kit in each of its states, the card sets, a tilted card, wrapping crumbs and the
// symbols, on the window's canvas, with a switch between the lively and the calm look.
class KitGallery : public QWidget {
    Q_OBJECT
public:
    explicit KitGallery(QWidget* parent = nullptr);

    BrutalButton* lookSwitch() const { return lookSwitch_; }
    // Gives the keyboard focus to the button that shows it (once the window is active).
    void focusSample();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateSwitchText();

    BrutalButton* lookSwitch_;
    BrutalButton* focused_;
};
