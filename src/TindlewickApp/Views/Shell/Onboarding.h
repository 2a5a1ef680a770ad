#pragma once
#include <QWidget>

class BrutalButton;
struct ShellContext;

// The welcome before the first scan: what the program does, how cleanup stays safe, and the first scan
// (Return presses it): onboarding is finished, then the scan starts.
class Onboarding : public QWidget {
    Q_OBJECT
public:
    explicit Onboarding(ShellContext& context, QWidget* parent = nullptr);
    BrutalButton* scanButton() const { return button_; }

private:
    QWidget* safetyCard();
    static QWidget* point(const QString& text);
    void begin();
    ShellContext& context_;
    BrutalButton* button_;
};
