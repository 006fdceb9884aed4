#pragma once

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

namespace morvane::testing {

// A home folder of the test's own, with or without a Documents folder in it; the real one again afterwards.
struct TemporaryHome {
    QTemporaryDir folder;
    QByteArray home = qgetenv("HOME");
    QByteArray config = qgetenv("XDG_CONFIG_HOME");

    explicit TemporaryHome(bool withDocuments) {
        qputenv("HOME", folder.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", folder.filePath(QStringLiteral(".config")).toUtf8());
        if (withDocuments) QDir(folder.path()).mkdir(QStringLiteral("Documents"));
    }
    ~TemporaryHome() {
        qputenv("HOME", home);
        qputenv("XDG_CONFIG_HOME", config);
    }
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    // Where a file dialog should start in it.
    QString dialogFolder() const {
        return QDir(folder.path()).exists(QStringLiteral("Documents")) ? folder.filePath(QStringLiteral("Documents"))
                                                                       : folder.path();
    }
};

} // namespace morvane::testing
