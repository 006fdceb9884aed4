#pragma once
// The temporary data folder of one benchmark run: /tmp/larkmoor-bench-<pid>. It goes when the run ends, or is
// stopped by SIGINT or SIGTERM; folders of runs that died otherwise are removed at the next run's start.
#include <QDir>
#include <QString>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <signal.h>
#include <unistd.h>

namespace bench {

namespace detail {

inline char runFolderPath[64];

inline int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
    ::remove(path);
    return 0;
}

inline void removeRunFolder() {
    if (runFolderPath[0]) nftw(runFolderPath, removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

// Only calls that are safe in a signal handler, then the signal's usual end.
inline void onStopSignal(int signal) {
    removeRunFolder();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

} // namespace detail

// Created on first use; child processes of the run pass their folder on and never own one.
inline const QString& runFolder() {
    static const QString folder = [] {
        const QString root = QDir::tempPath();
        const QString prefix = QStringLiteral("larkmoor-bench-");
        for (const QString& name : QDir(root).entryList({prefix + '*'}, QDir::Dirs | QDir::NoDotAndDotDot)) {
            const pid_t pid = pid_t(name.mid(prefix.size()).toLongLong());
            if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH) QDir(root + '/' + name).removeRecursively();
        }
        const QString path = root + '/' + prefix + QString::number(::getpid());
        QDir(path).removeRecursively();
        QDir().mkpath(path);
        std::strncpy(detail::runFolderPath, path.toLocal8Bit().constData(), sizeof detail::runFolderPath - 1);
        std::atexit(detail::removeRunFolder);
        std::signal(SIGINT, detail::onStopSignal);
        std::signal(SIGTERM, detail::onStopSignal);
        return path;
    }();
    return folder;
}

// A folder of its own below the run's folder, made empty.
inline QString runSubfolder(const QString& name) {
    const QString path = runFolder() + '/' + name;
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

} // namespace bench
