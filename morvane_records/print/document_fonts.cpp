/*
 * Loads the three document fonts from their assets, registers them with QFontDatabase and caches
 * the set for the process. documentFonts takes the paths from documentFontAssets, loads them one
 * after another through loadFontAsset and keeps the result only when all of them succeeded. The
 * cached font ids stand for live registrations, so the code that replaces or empties the cache
 * unregisters the old set first.
 */
#include "morvane_records/print/document_fonts.h"

#include <QFile>
#include <QFontDatabase>

namespace morvane {
namespace {

// Copies handed out by documentFonts carry the same font ids, so they go stale when this set is
// unregistered.
std::optional<DocumentFontSet> cachedFonts;
std::optional<QStringList> assetOverride;

void unregister(const DocumentFontSet& fonts) {
    QFontDatabase::removeApplicationFont(fonts.regular.fontId);
    QFontDatabase::removeApplicationFont(fonts.bold.fontId);
    for (const DocumentFont& font : fonts.fallbacks)
        QFontDatabase::removeApplicationFont(font.fontId);
}

} // namespace

QStringList documentFontAssets() {
    if (assetOverride) return *assetOverride;
    return {QStringLiteral(":/morvane_records/fonts/NotoNaskhArabic-Regular.ttf"),
            QStringLiteral(":/morvane_core/fonts/PublicSans-Regular.ttf"),
            QStringLiteral(":/morvane_core/fonts/PublicSans-Bold.ttf")};
}

void setDocumentFontAssetsForTesting(std::optional<QStringList> assets) {
    if (cachedFonts) unregister(*cachedFonts);
    cachedFonts.reset();
    assetOverride = std::move(assets);
}

QCoro::Task<std::optional<DocumentFont>> loadFontAsset(QString assetPath) {
    QFile file(assetPath);
    if (!file.open(QIODevice::ReadOnly)) co_return std::nullopt;
    const QByteArray bytes = file.readAll();
    const int id = QFontDatabase::addApplicationFontFromData(bytes);
    if (id < 0) co_return std::nullopt;
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    // A font without a family name cannot be asked for by name. Its registration is undone here
    // because the caller gets no id to do it with.
    if (families.isEmpty()) {
        QFontDatabase::removeApplicationFont(id);
        co_return std::nullopt;
    }
    co_return DocumentFont{assetPath, families.first(), id};
}

QCoro::Task<std::optional<DocumentFontSet>> documentFonts() {
    // Copied out by name: g++ 12 moves from a global named in co_return, which would empty the cache.
    if (cachedFonts) {
        std::optional<DocumentFontSet> cached = cachedFonts;
        co_return cached;
    }
    const QStringList assets = documentFontAssets();
    std::vector<DocumentFont> loaded;
    for (const QString& asset : assets) {
        std::optional<DocumentFont> font = co_await loadFontAsset(asset);
        if (!font) {
            // Nothing half-loaded stays registered; the next document tries again.
            for (const DocumentFont& f : loaded)
                QFontDatabase::removeApplicationFont(f.fontId);
            co_return std::nullopt;
        }
        loaded.push_back(*font);
    }
    if (loaded.size() != 3) co_return std::nullopt;
    // Two prints that started together may both get here; the later result replaces the earlier one.
    if (cachedFonts) unregister(*cachedFonts);
    // The indexes follow the order of documentFontAssets: 0 the Arabic fallback, 1 regular, 2
    // bold. An override must keep that order.
    DocumentFontSet fonts{loaded[1], loaded[2], {loaded[0]}};
    cachedFonts = fonts;
    co_return fonts;
}

} // namespace morvane
