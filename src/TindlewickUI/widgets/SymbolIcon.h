#pragma once
#include <QWidget>

// One explorer symbol as a small fixed-size widget, in black, for rows of a symbol and a text.
class SymbolIcon : public QWidget {
    Q_OBJECT
public:
    SymbolIcon(const QString& name, int size, QWidget* parent = nullptr);
    const QString& name() const { return name_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString name_;
};
