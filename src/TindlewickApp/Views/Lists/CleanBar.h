#pragma once
#include <QWidget>

class AppModel;
class BrutalButton;
class DigitsLabel;
class QLabel;
class SymbolButton;

// The bar under every tab of the side pane: the picked bytes and how many of the report's suggestions are
// picked, "Clear picks" and "Clean picked"; with nothing picked, the safe bytes and "Clean safe items",
// which ticks every safe item and opens their review. Hidden without a report, and with nothing picked and
// nothing safe.
class CleanBar : public QWidget {
    Q_OBJECT
public:
    explicit CleanBar(AppModel& model, QWidget* parent = nullptr);

    DigitsLabel* amount() const { return amount_; }
    QLabel* caption() const { return caption_; }
    BrutalButton* clearPicks() const { return clearPicks_; }
    SymbolButton* cleanButton() const { return clean_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void sync();
    void clean();

    AppModel& model_;
    DigitsLabel* amount_;
    QLabel* caption_;
    BrutalButton* clearPicks_;
    SymbolButton* clean_;
};
