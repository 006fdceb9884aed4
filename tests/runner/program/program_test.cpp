#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

namespace {

// Started where there is no display, the program says that it needs a desktop session and ends with code 1; it
// does not crash.
TEST(Program, withoutADisplaySaysThatItNeedsADesktopSessionAndEndsWithCode1) {
    for (const char* platform : {"", "xcb"}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        if (*platform) environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(platform));
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(LARKMOOR_PROGRAM), {});
        ASSERT_TRUE(program.waitForFinished(60000)) << platform;
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << platform;
        EXPECT_EQ(program.exitCode(), 1) << platform;
        EXPECT_TRUE(program.readAllStandardError().contains("Larkmoor needs a desktop session")) << platform;
    }
}

} // namespace
