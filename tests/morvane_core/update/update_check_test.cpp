/*
 * Checks how a newer program version is recognised and fetched, against an HTTP server on the
 * loopback address. The fixture points the program's download location at that server, and each
 * test sets the answer before it asks. One fetch function is tried with good, refused and late
 * answers; the other keeps its outcome for the process, so its test counts the requests that
 * reached the server.
 */
#include <gtest/gtest.h>

#include "morvane_core/update_check.h"
#include "morvane_core/platform.h"
#include "support/fake_platform.h"
#include "support/loopback_http_server.h"
#include "support/run_task.h"

using namespace morvane;
using morvane::testing::LoopbackHttpServer;
using morvane::testing::runTask;

namespace {

class UpdateCheckTest : public ::testing::Test {
protected:
    UpdateCheckTest() {
        // The answer is read at each request, so assigning the member is enough to change what the
        // server says next.
        server.handler = [this](const LoopbackHttpServer::Request& request) {
            paths.push_back(request.path);
            return answer;
        };
        platform().addresses.downloadLocation = server.address() + "/";
        // Answers delayed by 2500 ms in the tests count as too late because of this bound.
        platform().addresses.versionRequestBound = std::chrono::milliseconds(1000);
    }
    ~UpdateCheckTest() override {
        // The addresses outlive the test, so they are put back for whatever runs next.
        platform().addresses = buildServiceAddresses();
    }
    static LoopbackHttpServer::Response text(QByteArray body, int status = 200) {
        return {status, "text/plain; charset=utf-8", std::move(body)};
    }

    LoopbackHttpServer server;
    LoopbackHttpServer::Response answer;
    QStringList paths;
};

} // namespace

TEST(UpdateVersions, NewerIsComparedPartByPart) {
    struct Case {
        const char* version;
        bool newer;
    };
    // The rows fit a running version of 1.0.3. Parts compare as numbers, so 1.0.10 is newer
    // although "10" sorts before "3" as text. A part that is no number counts as 0, which makes
    // "v1.1.0" older, and "+" separates parts as "." does in "1+0+4".
    const Case cases[] = {{"1.0.10", true},   {"1.0.4", true}, {"2", true},        {"1.1", true},
                          {"1.0.3+7", false}, {"1.0", false},  {"1.0.3", false},   {"v1.1.0", false},
                          {"0.9.9", false},   {"", false},     {"1.0.2.9", false}, {"1+0+4", true}};
    for (const Case& c : cases)
        EXPECT_EQ(isNewerVersion(QString::fromLatin1(c.version)), c.newer) << c.version;
    EXPECT_EQ(versionPart("12"), 12);
    EXPECT_EQ(versionPart("x1"), 0);
    EXPECT_EQ(versionPart(""), 0);
}

TEST_F(UpdateCheckTest, FetchGivesOnlyANewerVersionWithStatus200) {
    struct Case {
        LoopbackHttpServer::Response response;
        std::optional<QString> result;
    };
    LoopbackHttpServer::Response slow = text("9.0.0");
    slow.delayMs = 2500;
    LoopbackHttpServer::Response stalled = text("9.0.0");
    stalled.stall = true;
    LoopbackHttpServer::Response dropped = text("9.0.0");
    dropped.drop = true;
    const Case cases[] = {
        {text("1.1.0\n"), QStringLiteral("1.1.0")},
        {text("  1.0.10 \r\n"), QStringLiteral("1.0.10")},
        {text("1.0.3"), std::nullopt},
        {text("1.1.0", 204), std::nullopt},
        {text("1.1.0", 404), std::nullopt},
        {text("1.1.0", 500), std::nullopt},
        {slow, std::nullopt},
        {stalled, std::nullopt},
        {dropped, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.response.body.toStdString() + " " + std::to_string(c.response.status));
        answer = c.response;
        EXPECT_EQ(runTask(fetchLatestVersion(QStringLiteral("larkmoor"))), c.result);
    }
    EXPECT_EQ(paths.first(), "/downloads/larkmoor.version");
    EXPECT_EQ(installerAddress(QStringLiteral("larkmoor")).toString(), server.address() + "/downloads/larkmoor-setup.exe");
}

TEST_F(UpdateCheckTest, LatestVersionAsksOncePerProcess) {
    answer = text("1.2.0");
    // The delay keeps the first request unanswered while the second call is made.
    answer.delayMs = 50;
    // Several headers built while the answer is on its way share the one request.
    QCoro::Task<std::optional<QString>> first = latestVersion("larkmoor");
    QCoro::Task<std::optional<QString>> second = latestVersion("larkmoor");
    EXPECT_EQ(runTask(std::move(first)), QStringLiteral("1.2.0"));
    EXPECT_EQ(runTask(std::move(second)), QStringLiteral("1.2.0"));
    answer = text("1.3.0");
    EXPECT_EQ(runTask(latestVersion("larkmoor")), QStringLiteral("1.2.0"));
    EXPECT_EQ(paths.size(), 1);

    // A slow answer gives nothing, and nothing asks again.
    answer = text("1.4.0");
    answer.delayMs = 2500;
    EXPECT_EQ(runTask(latestVersion("other")), std::nullopt);
    // The server would now answer at once with a newer version; getting nothing shows that the
    // failed outcome is kept for this name too.
    answer.delayMs = 0;
    EXPECT_EQ(runTask(latestVersion("other")), std::nullopt);
    EXPECT_EQ(paths.size(), 2);
    EXPECT_EQ(paths.last(), "/downloads/other.version");
}
