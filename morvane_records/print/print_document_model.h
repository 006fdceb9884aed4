#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace morvane {

struct PrintTable {
    std::optional<QString> title;
    QStringList header;
    QList<QStringList> rows; // each cell already in its text form
    std::optional<QStringList> totals;
    QSet<int> rightAligned;
};

// A printable document, laid out as an A4 PDF with the business letterhead.
struct PrintDocument {
    QString title;
    QString subtitle;
    QString dateText;
    std::vector<std::pair<QString, QString>> infoRows;
    std::vector<PrintTable> tables;
    std::vector<std::pair<QString, QString>> totals;
    QString note;
    QStringList signatures;
};

// The letterhead printed on every document; built from the settings at every print.
struct DocumentHeader {
    QString businessName;
    QString address;
    QString phone;
    QString footerNote;
};

} // namespace morvane
