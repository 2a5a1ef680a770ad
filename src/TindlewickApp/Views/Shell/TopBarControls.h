#pragma once
#include <QWidget>

class BrutalButton;
class DiskMeter;
class QMenu;
class SymbolButton;
struct ShellContext;

// The top bar's controls, left to right: the disk meter (while it knows the volume or a scan runs), the
// Trash pill (while something of ours is in the Trash), the look switch and the scan button.
class TopBarControls : public QWidget {
    Q_OBJECT
public:
    explicit TopBarControls(ShellContext& context, QWidget* parent = nullptr);

    DiskMeter* meter() const { return meter_; }
    SymbolButton* trashPill() const { return pill_; }
    SymbolButton* lookSwitch() const { return look_; }
    BrutalButton* scanButton() const { return scan_; }
    // The pill's right-click menu, built afresh for each opening.
    QMenu* makeTrashMenu(QWidget* parent);

signals:
    void sizeChanged();

private:
    void refresh();
    ShellContext& context_;
    DiskMeter* meter_;
    SymbolButton* pill_;
    SymbolButton* look_;
    BrutalButton* scan_;
};
