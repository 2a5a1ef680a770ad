#pragma once
#include "sweep/HotKeyCombo.h"

#include <QWidget>

class AppModel;
class QLabel;

// The one-time offer to turn Quick Sweep on: a card 440 wide, as high as its content, with the fixed
// Control-Alt-D caps, three benefits and two answers. Accepting asks the model to turn Quick Sweep on and
// closes the sheet whatever the outcome; "Maybe Later", the close button, Escape and the window's close
// button decline. Inside a dialog it takes the dialog over: canvas colour, no margins, its own size.
class QuickSweepPromptSheet : public QWidget {
    Q_OBJECT
public:
    QuickSweepPromptSheet(AppModel& model, HotKeyCombo combo, QWidget* parent = nullptr);
    const HotKeyCombo& combo() const { return combo_; }
    static constexpr int sheetWidth = 440;

    void accept();
    void decline();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* keyCap(const QString& glyph, const QString& caption);
    QWidget* benefitRow(const QString& icon, const QString& title, const QString& desc);
    void syncError();

    AppModel& model_;
    HotKeyCombo combo_;
    QLabel* error_;
};
