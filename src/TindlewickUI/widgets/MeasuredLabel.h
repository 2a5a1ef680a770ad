#pragma once
#include <QLabel>

#include <utility>
#include <vector>

// A QLabel of text that remembers the height it needs at each width. A layout settling asks the same widths several
// times (a word-wrapped label in a scroll area is asked a dozen times before its first frame), and each of
// QLabel's own answers lays the whole text out anew; this one asks QLabel once per width, for as long as the
// text and everything else its answer depends on stay as they were.
class MeasuredLabel : public QLabel {
    Q_OBJECT
public:
    explicit MeasuredLabel(const QString& text = {}, QWidget* parent = nullptr);

    int heightForWidth(int width) const override;

private:
    // What QLabel's answer depends on, besides the width.
    struct Terms {
        QString text;
        Qt::TextFormat format = Qt::AutoText;
        QFont font;
        Qt::Alignment alignment;
        bool wordWrap = false;
        int indent = 0;
        int margin = 0;
        int frame = 0;
        QMargins contents;
        QSize minimum;
        bool operator==(const Terms& other) const = default;
    };
    Terms terms() const;

    mutable Terms known_;
    // The widths asked since the terms last changed, with their heights.
    mutable std::vector<std::pair<int, int>> heights_;
};
