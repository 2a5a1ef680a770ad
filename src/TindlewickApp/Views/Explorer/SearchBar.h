#pragma once
#include <QWidget>

class AppModel;
class QLineEdit;
class TagMenuButton;

// The name search's bar: a capsule field that writes the model's search text on every edit (Escape empties
// it), a kind menu and a minimum size menu. It only edits the model; the model runs the search.
class SearchBar : public QWidget {
    Q_OBJECT
public:
    explicit SearchBar(AppModel& model, QWidget* parent = nullptr);

    QLineEdit* field() const { return field_; }
    TagMenuButton* kindButton() const { return kind_; }
    TagMenuButton* sizeButton() const { return size_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showModel();

    AppModel& model_;
    QLineEdit* field_;
    TagMenuButton* kind_;
    TagMenuButton* size_;
};
