#pragma once
#include "Explorer/SortState.h"

#include <QAbstractButton>

#include <optional>

// One column title of the folder listing's header: heavy white text, mint with an arrow while its column
// sorts the listing. A press changes the shared sort state; the listing listens to `pressed`.
class SortHeader : public QAbstractButton {
    Q_OBJECT
public:
    // `width`: a fixed column width with the title at its trailing edge; none for the flexible Name column.
    SortHeader(const QString& title, SortKey key, SortState& state, std::optional<int> width, QWidget* parent = nullptr);

    SortKey key() const { return key_; }
    bool isCurrent() const { return state_.key == key_; }
    // "arrow.up" or "arrow.down" while current, else nothing.
    QString arrowName() const;
    QSize sizeHint() const override;

signals:
    void sortChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SortKey key_;
    SortState& state_;
    std::optional<int> width_;
};
