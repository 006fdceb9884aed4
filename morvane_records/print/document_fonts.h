#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace morvane {

// A TrueType font made from an asset's bytes and registered with the application's font database.
struct DocumentFont {
    QString assetPath;
    QString family;
    int fontId = -1;
};

// The fonts of printed documents: Public Sans, with Noto Naskh Arabic for the Arabic-script characters; the
// machine's fonts of the other scripts follow them (scriptFallbackFamilies).
struct DocumentFontSet {
    DocumentFont regular;
    DocumentFont bold;
    std::vector<DocumentFont> fallbacks;
};

// Nothing when the asset cannot be read or holds no font.
QCoro::Task<std::optional<DocumentFont>> loadFontAsset(QString assetPath);
// Loaded once per process and cached; nothing (and no cache) when any of the three assets fails to load.
QCoro::Task<std::optional<DocumentFontSet>> documentFonts();

// The asset paths documentFonts loads: the Arabic fallback, the regular and the bold face.
QStringList documentFontAssets();
// Replaces the asset paths (nothing restores the real ones) and empties the cache; for tests.
void setDocumentFontAssetsForTesting(std::optional<QStringList> assets);

} // namespace morvane
