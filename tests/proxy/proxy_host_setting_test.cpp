// The configure step's check of the proxy host setting, run as the script it also is.

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>

namespace {

// True when the check accepts `host` (cmake ends with status 0).
bool accepted(const QString& host) {
    QProcess cmake;
    cmake.start(QStringLiteral(TARVO_CMAKE_COMMAND),
                {QStringLiteral("-DTARVO_PROXY_HOST=") + host, QStringLiteral("-P"),
                 QStringLiteral(TARVO_SOURCE_DIR "/cmake/proxy-host.cmake")});
    EXPECT_TRUE(cmake.waitForFinished(30000)) << host.toStdString();
    return cmake.exitStatus() == QProcess::NormalExit && cmake.exitCode() == 0;
}

TEST(ProxyHostSetting, OnlyPlainDottedDecimalIsAccepted) {
    const struct {
        const char* host;
        bool ok;
    } cases[] = {
        {"10.0.0.1", true},
        {"0.0.0.0", true},
        {"255.255.255.255", true},
        {"199.249.250.9", true},
        {"010.0.0.1", false},  // Windows would read the octal 8.0.0.1
        {"10.0.0.08", false},
        {"10.0.0.256", false},
        {"4294967296.0.0.1", false},
        {"1.2.3", false},
        {"1.2.3.4.5", false},
        {"10.0.0.1:3128", false},
        {"proxy.empresa.local", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(accepted(QString::fromLatin1(c.host)), c.ok) << c.host;
    }
}

}  // namespace
