#pragma once
#include <QWidget>

class BrutalButton;
class DigitsLabel;
class QLabel;
class StripedBar;
struct ShellContext;

// The first-scan screen: the question, what a scan does, and the scan button; while the scan runs a striped
// bar and the running counts take the button's place; after a failed scan its error shows in red below.
// Return presses the button.
class EmptyState : public QWidget {
    Q_OBJECT
public:
    explicit EmptyState(ShellContext& context, QWidget* parent = nullptr);
    BrutalButton* scanButton() const { return button_; }
    StripedBar* bar() const { return bar_; }
    DigitsLabel* counts() const { return counts_; }
    QLabel* error() const { return error_; }

private:
    void refresh();
    void scan();
    ShellContext& context_;
    BrutalButton* button_;
    StripedBar* bar_;
    DigitsLabel* counts_;
    QLabel* error_;
    QWidget* errorBox_;
    QWidget* card_;
    QWidget* tilt_;
};
