#pragma once
#include <QDialog>

class QScrollArea;

// The dialog that holds a screen shown as a sheet: the screen fills it edge to edge and scrolls inside when
// the window gives the sheet less height than the screen asks for (a screen whose "scrollsItself" property
// is set scrolls its own middle instead). The sheet asks for the screen's size.
class SheetDialog : public QDialog {
    Q_OBJECT
public:
    SheetDialog(QWidget* content, QWidget* parent = nullptr);
    QWidget* content() const { return content_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

private:
    QWidget* content_;
    QScrollArea* scroll_;
};
