/*
 * Renders SVG icons from the resources in a single colour and keeps the results in a shared cache.
 * An icon from materialIcon holds a name and a colour; when Qt paints it or asks for a pixmap, its
 * engine calls materialPixmap with the size and pixel ratio wanted, so it is rendered for the
 * screen it lands on.
 */
#include "morvane_core/ui/icons.h"

#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QSvgRenderer>
#include <memory>

namespace morvane {

namespace {

QString iconPath(const QString& name) { return QStringLiteral(":/assets/icons/%1.svg").arg(name); }

// Keyed by name, colour, size and ratio: list rows paint the same few icons thousands of times.
QHash<QString, QPixmap>& pixmapCache() {
    static QHash<QString, QPixmap> cache;
    return cache;
}

class TintedSvgEngine : public QIconEngine {
public:
    TintedSvgEngine(QString iconName, QColor iconColor) : name(std::move(iconName)), color(std::move(iconColor)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        // The icon is square: it takes the shorter side and is centred in the rest.
        const int side = std::min(rect.width(), rect.height());
        QPixmap pm = materialPixmap(name, modeColor(mode), side, ratio);
        painter->drawPixmap(
            QRect(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2, side, side), pm);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        return materialPixmap(name, modeColor(mode), std::min(size.width(), size.height()), 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
        return materialPixmap(name, modeColor(mode), std::min(size.width(), size.height()), scale);
    }

    QIconEngine* clone() const override { return new TintedSvgEngine(name, color); }
    QString key() const override { return QStringLiteral("morvane-tinted-svg"); }

private:
    // Disabled icons are drawn at 38% opacity; the other modes share the plain colour.
    QColor modeColor(QIcon::Mode mode) const {
        if (mode != QIcon::Disabled) return color;
        QColor faded = color;
        faded.setAlphaF(0.38f);
        return faded;
    }

    QString name;
    QColor color;
};

} // namespace

bool hasMaterialIcon(const QString& name) { return !name.isEmpty() && QFile::exists(iconPath(name)); }

QPixmap materialPixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio) {
    if (size <= 0) return {};
    // HexArgb keeps the alpha in the key, so a faded disabled icon does not share an entry with
    // the full one.
    const QString key =
        QStringLiteral("%1|%2|%3|%4").arg(name, color.name(QColor::HexArgb)).arg(size).arg(devicePixelRatio);
    auto& cache = pixmapCache();
    if (auto it = cache.constFind(key); it != cache.constEnd()) return *it;

    // 20 logical pixels at a ratio of 1.5 become 30 real ones.
    const int pixels = std::max(1, qRound(size * devicePixelRatio));
    QPixmap pm(pixels, pixels);
    pm.fill(Qt::transparent);
    QSvgRenderer renderer(iconPath(name));
    if (renderer.isValid()) {
        QPainter painter(&pm);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, pixels, pixels));
        // SourceIn keeps the coverage of what was drawn and replaces its colour, so the SVG's own
        // colours do not show.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pm.rect(), color);
    }
    pm.setDevicePixelRatio(devicePixelRatio);
    // Pixmaps already handed out stay valid, as QPixmap shares its data by reference count.
    if (cache.size() > 2000) cache.clear();
    cache.insert(key, pm);
    return pm;
}

QIcon materialIcon(const QString& name, const QColor& color) {
    if (!hasMaterialIcon(name)) return {};
    return QIcon(new TintedSvgEngine(name, color));
}

} // namespace morvane
