#pragma once
#include <QPaintDevice>
#include <QPaintEngine>
#include <QStringList>
#include <QWidget>

// Every text a widget and its shown children paint, in paint order: labels, buttons and self-painted rows
// alike. The widget is rendered onto a device that keeps the texts and draws nothing.
class PaintedTexts : public QPaintDevice {
public:
    static QStringList of(QWidget& widget) {
        PaintedTexts device(widget.size().expandedTo(QSize(1, 1)));
        widget.render(&device, QPoint(), QRegion(), QWidget::DrawChildren);
        return device.texts_;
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
        explicit Engine(QStringList& texts) : QPaintEngine(QPaintEngine::AllFeatures), texts_(texts) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF&, const QTextItem& item) override { texts_ << item.text(); }
        Type type() const override { return QPaintEngine::User; }

    private:
        QStringList& texts_;
    };

    explicit PaintedTexts(QSize size) : size_(size), engine_(texts_) {}
    QSize size_;
    QStringList texts_;
    mutable Engine engine_;
};
