// A build without TARVO_TEST_HOOKS (every release and packaged build) reads none of the
// variables through which the tests steer the programs, and no unit reads one behind the
// configuration's back.

#include "config.h"
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <cstdlib>

namespace {

const char* const kHooks[] = {"TARVO_OMBRAL_BASE_DIR", "TARVO_OMBRAL_ASSETS_BASE",
                              "TARVO_OMBRAL_ROUTE_PROBE", "TARVO_OMBRAL_SUPPORT_CONTACT"};

TEST(BuildWithoutTestHooks, ReadsNoneOfTheirVariables) {
    for (const char* name : kHooks) {
        setenv(name, "127.0.0.1", 1);
        EXPECT_TRUE(config::test_hook(name).isEmpty()) << name;
    }
    // The program's folder is its executable's, whatever the variable says.
    EXPECT_EQ(config::BASE_DIR(),
              QString::fromStdString(platform::executable_dir().lexically_normal().string()));
    EXPECT_EQ(config::route_probe_host(QStringLiteral("192.0.2.1")), QStringLiteral("192.0.2.1"));
    // The build's own support contact (none in this build).
    EXPECT_EQ(config::SUPPORT_CONTACT(), QString());
}

// Every hook goes through config::test_hook. The stand-in hive's location is the Linux
// stand-in's documented setting, not a hook.
TEST(BuildWithoutTestHooks, NoUnitReadsATarvoVariableDirectly) {
    const QRegularExpression direct_read(QStringLiteral(
        R"re((getenv|qgetenv|EnvironmentVariable\w*|env_value)\s*\(\s*"(TARVO_\w+)")re"));
    QStringList found;
    QDirIterator files(QStringLiteral(TARVO_SOURCE_DIR "/src"), {"*.cpp", "*.h"}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        for (auto it = direct_read.globalMatch(text); it.hasNext();) {
            const QString name = it.next().captured(2);
            const bool hive_location =
                name == QLatin1String("TARVO_OMBRAL_HKCU") &&
                file.fileName().endsWith(QLatin1String("/posix/registry.cpp"));
            if (!hive_location) {
                found << file.fileName() + QStringLiteral(": ") + name;
            }
        }
    }
    EXPECT_TRUE(found.isEmpty()) << found.join('\n').toStdString();
}

}  // namespace
