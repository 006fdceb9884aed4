#pragma once

#include <QAbstractScrollArea>
#include <QFont>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPointer>
#include <QRectF>
#include <QTextItem>
#include <QWidget>
#include <optional>
#include <vector>

namespace morvane::testing {

// One run of text as a widget painted it, in the coordinates of the device it was recorded on.
struct PaintedText {
    QString text;
    QFont font;
    bool rightToLeft = false;
    // The run's line box: from its baseline up by the ascent and down by the descent of the fonts that draw it,
    // across its advance.
    QRectF box;
    // Where it can show: the painting widget's rectangle, narrowed by the painter's own clip.
    QRectF room;
    // The view of a scrolling area it was painted in; content may run past that view's edges, out of sight.
    std::optional<QRectF> scrollView;
    qreal baseline = 0;
    QPointer<const QWidget> widget;
};

// A paint device that keeps the texts painted on it, with their fonts and places, and nothing else.
class TextRecorder : public QPaintDevice {
public:
    explicit TextRecorder(QSize deviceSize) : engine(this), size(deviceSize) {}
    QPaintEngine* paintEngine() const override { return &engine; }
    std::vector<PaintedText> texts;

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
            return size.width();
        case PdmHeight:
            return size.height();
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        case PdmDepth:
            return 32;
        default:
            return QPaintDevice::metric(metric);
        }
    }

private:
    class Engine : public QPaintEngine {
    public:
        explicit Engine(TextRecorder* recorder) : QPaintEngine(AllFeatures), owner(recorder) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawPath(const QPainterPath&) override {}
        void drawTextItem(const QPointF& at, const QTextItem& item) override {
            PaintedText painted;
            painted.text = item.text();
            painted.font = item.font();
            painted.rightToLeft = item.renderFlags() & QTextItem::RightToLeft;
            QPainter* p = painter();
            const QRectF line(at.x(), at.y() - item.ascent(), item.width(), item.ascent() + item.descent());
            if (!p) {
                painted.box = painted.room = line;
                owner->texts.push_back(painted);
                return;
            }
            const QTransform toDevice = p->deviceTransform();
            painted.box = toDevice.mapRect(line);
            painted.baseline = toDevice.map(at).y();
            painted.room = QRectF(0, 0, owner->size.width(), owner->size.height());
            if (const auto* widget = dynamic_cast<const QWidget*>(p->device())) {
                painted.widget = widget;
                // The widget's own coordinates are the painter's before any transform the painting code set.
                const QTransform fromWidget = p->worldTransform().inverted() * toDevice;
                painted.room = fromWidget.mapRect(QRectF(widget->rect()));
                if (const auto* area = qobject_cast<const QAbstractScrollArea*>(widget->parentWidget());
                    area && area->viewport() == widget)
                    painted.scrollView = painted.room;
            }
            if (p->hasClipping()) painted.room &= toDevice.mapRect(p->clipBoundingRect());
            owner->texts.push_back(painted);
        }
        Type type() const override { return User; }

    private:
        TextRecorder* owner;
    };
    mutable Engine engine;
    QSize size;
};

// Everything `widget` (children included) paints as text.
inline std::vector<PaintedText> paintedTexts(QWidget* widget) {
    TextRecorder recorder(widget->size().expandedTo(QSize(1, 1)));
    widget->render(&recorder);
    return std::move(recorder.texts);
}

} // namespace morvane::testing
