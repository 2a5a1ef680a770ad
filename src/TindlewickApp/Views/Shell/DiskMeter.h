#pragma once
#include <QAbstractButton>

class AppModel;

// The top bar's 220 x 52 meter of the volume holding "/": free and total space over a pink (used) and mint
// (free) bar, or the live counts of a running scan. It is a plain button: the top bar opens the
// reconciliation from it.
class DiskMeter : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr QSize face{220, 52};
    static constexpr double shadow = 3.5;

    // `volumeLine` names the volume ("Computer · ext4").
    DiskMeter(AppModel& model, QString volumeLine, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The usage bar inside the card: its rectangle, for the marker's place.
    QRectF usageBar() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    AppModel& model_;
    QString volumeLine_;
};
