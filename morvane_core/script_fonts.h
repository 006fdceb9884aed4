#pragma once

#include <QString>
#include <QStringList>

namespace morvane {

// The families that draw what Public Sans lacks, in the order a look-up tries them: Cyrillic and Greek, Arabic
// script, Devanagari, Bengali, then the CJK faces. Han characters are shared by Chinese, Japanese and Korean but
// drawn in each one's own forms, so the face of `languageCode` comes first (Simplified Chinese otherwise; the
// Traditional face for Chinese where the platform's Chinese locale is written in traditional characters).
// The fonts come from the machine (tools/setup installs them); a family it lacks is passed over by the font
// look-up, which then falls back on the platform's own choice.
QStringList scriptFallbackFamilies(const QString& languageCode);

// Qt keeps, for the whole process, the fallback order of the first font that needed a fallback for a script; once
// the language's faces differ from those, its font caches are dropped, so the next text is drawn in the faces of
// `languageCode` (Han characters in the Japanese forms for Japanese, say). Cheap when the faces are unchanged.
void useScriptFacesOf(const QString& languageCode);

} // namespace morvane
