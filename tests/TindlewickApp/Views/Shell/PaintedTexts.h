#pragma once
#include <QPaintDevice>
#include <QPaintEngine>
#include <QStringList>
#include <QFont>
#include <QWidget>

#include <vector>

// Every text a widget and its shown children paint, in paint order: labels, buttons and self-painted rows
// alike. The widget is rendered onto a device that keeps the texts and draws nothing.
class PaintedTexts : public QPaintDevice {
public:
    // One piece of text as the painter handed it over: where its baseline starts (in the painter's
    // coordinates at that moment) and in which font.
    struct Piece {
        QString text;
        QPointF origin;
        QFont font;
    };

    static QStringList of(QWidget& widget) {
        PaintedTexts device(widget);
        return device.texts_;
    }
    static std::vector<Piece> piecesOf(QWidget& widget) {
        PaintedTexts device(widget);
        return device.pieces_;
    }

    ~PaintedTexts() override = default;
    QPaintEngine* paintEngine() const override { return &engine_; }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth: return size_.width();
        case PdmHeight: return size_.height();
        case PdmWidthMM: return size_.width() * 254 / 960;
        case PdmHeightMM: return size_.height() * 254 / 960;
        case PdmNumColors: return 1 << 24;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    class Engine : public QPaintEngine {
    public:
        Engine(QStringList& texts, std::vector<Piece>& pieces)
            : QPaintEngine(QPaintEngine::AllFeatures), texts_(texts), pieces_(pieces) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF& origin, const QTextItem& item) override {
            texts_ << item.text();
            pieces_.push_back({item.text(), origin, item.font()});
        }
        Type type() const override { return QPaintEngine::User; }

    private:
        QStringList& texts_;
        std::vector<Piece>& pieces_;
    };

    explicit PaintedTexts(QWidget& widget) : size_(widget.size().expandedTo(QSize(1, 1))), engine_(texts_, pieces_) {
        widget.render(this, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    QSize size_;
    QStringList texts_;
    std::vector<Piece> pieces_;
    mutable Engine engine_;
};
