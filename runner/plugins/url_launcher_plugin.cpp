#include "runner/plugins/url_launcher_plugin.h"

#include <QDesktopServices>
#include <QUrl>

namespace runner {

namespace {
class DesktopUrlLauncher : public morvane::UrlLauncher {
public:
    QCoro::Task<bool> launch(QString url) override {
        const QUrl parsed(url, QUrl::StrictMode);
        // Only web links leave the application; anything else could start a local program.
        if (!parsed.isValid() ||
            (parsed.scheme() != QLatin1String("https") && parsed.scheme() != QLatin1String("http")))
            co_return false;
        co_return QDesktopServices::openUrl(parsed);
    }
};
} // namespace

std::shared_ptr<morvane::UrlLauncher> makeUrlLauncherPlugin() { return std::make_shared<DesktopUrlLauncher>(); }

} // namespace runner
