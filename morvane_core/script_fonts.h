#pragma once

#include <QString>
#include <QStringList>

namespace morvane {

// The families that draw what Public Sans lacks, in the order a look-up tries them: Cyrillic and Greek, Arabic
// script, Devanagari, Bengali, then the CJK faces. Han characters are shared by Chinese, Japanese and Korean but
// drawn in each one's own forms, so the face of `languageCode` comes first (Simplified Chinese otherwise).
// The fonts come from the machine (tools/setup installs them); a family it lacks is passed over by the font
// look-up, which then falls back on the platform's own choice.
QStringList scriptFallbackFamilies(const QString& languageCode);

} // namespace morvane
