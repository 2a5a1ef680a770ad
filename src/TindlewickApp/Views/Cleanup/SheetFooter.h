#pragma once
#include <QWidget>

class QBoxLayout;

// The bottom part of a cleanup sheet's page: white, under a rule, its contents padded 22 points on every side.
class SheetFooter : public QWidget {
    Q_OBJECT
public:
    // `contents` is laid out inside the padding (the footer takes it over).
    SheetFooter(QBoxLayout* contents, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
