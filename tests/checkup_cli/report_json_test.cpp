#include "modules/checkup/services/report_json.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

namespace {

CheckResult check(const char* module, const char* status, const QString& message,
                  std::optional<QString> current = std::nullopt,
                  std::optional<QString> expected = std::nullopt) {
    CheckResult result;
    result.module = QString::fromUtf8(module);
    result.status = QString::fromUtf8(status);
    result.message = message;
    result.current = std::move(current);
    result.expected = std::move(expected);
    return result;
}

QJsonObject parsed(const QByteArray& json) {
    EXPECT_TRUE(json.endsWith('\n'));
    EXPECT_EQ(json.count('\n'), 1) << json.data();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return document.object();
}

const QDateTime kTime(QDate(2026, 12, 21), QTime(2, 30, 5), Qt::OffsetFromUTC, -3 * 3600);

TEST(ReportJson, CarriesEveryCheckAndTheRepairsInTheirOrder) {
    CheckupReport report;
    const QString awkward = QStringLiteral("Aspas \"duplas\", barra \\ e\nquebra de linha — ção ✓");
    report.checks = {
        check("wallpaper", "needs_update", awkward, QStringLiteral("C:\\Fotos\\\"Férias\".jpg"),
              QStringLiteral("/opt/tarvo/wallpaper_generated.png")),
        check("zeta", "ok", QStringLiteral("tudo certo")),
    };
    CheckResult bare;  // a module that reported nothing at all
    report.checks.append(bare);
    report.issues_found = 2;
    report.fixes_applied.set(QStringLiteral("zeta"), false);
    report.fixes_applied.set(QStringLiteral("alfa"), true);

    const QJsonObject object =
        parsed(report_json(report, {QStringLiteral("estação-01"), kTime, false}));

    EXPECT_EQ(object.value("program").toString(), QStringLiteral("Tarvo - Ombral"));
    EXPECT_EQ(object.value("version").toString(), QStringLiteral("1.0.0"));
    EXPECT_EQ(object.value("host").toString(), QStringLiteral("estação-01"));
    EXPECT_EQ(object.value("time").toString(), QStringLiteral("2026-12-21T02:30:05-03:00"));
    EXPECT_EQ(object.value("mode").toString(), QStringLiteral("repair"));
    EXPECT_EQ(object.value("issues_found").toInt(-1), 2);
    EXPECT_FALSE(object.contains("error"));
    const QJsonArray checks = object.value("checks").toArray();
    ASSERT_EQ(checks.size(), 3);
    EXPECT_EQ(checks.at(0).toObject(),
              (QJsonObject{{"module", "wallpaper"},
                           {"status", "needs_update"},
                           {"message", awkward},
                           {"current", QStringLiteral("C:\\Fotos\\\"Férias\".jpg")},
                           {"expected", "/opt/tarvo/wallpaper_generated.png"}}));
    EXPECT_EQ(checks.at(1).toObject().value("current"), QJsonValue(QJsonValue::Null));
    for (const char* key : {"module", "status", "message", "current", "expected"}) {
        EXPECT_EQ(checks.at(2).toObject().value(key), QJsonValue(QJsonValue::Null)) << key;
    }
    EXPECT_EQ(object.value("fixes_applied").toArray(),
              (QJsonArray{QJsonObject{{"module", "zeta"}, {"ok", false}},
                          QJsonObject{{"module", "alfa"}, {"ok", true}}}));
}

TEST(ReportJson, AFailedCheckupCarriesItsError) {
    CheckupReport report;
    report.error = QStringLiteral("registro \"corrompido\"\nlinha 2");
    const QJsonObject object = parsed(report_json(report, {QStringLiteral("pc"), kTime, true}));
    EXPECT_EQ(object.value("error").toString(), *report.error);
    EXPECT_EQ(object.value("mode").toString(), QStringLiteral("check-only"));
    EXPECT_EQ(object.value("checks").toArray(), QJsonArray());
    EXPECT_EQ(object.value("issues_found").toInt(-1), 0);
    EXPECT_EQ(object.value("fixes_applied").toArray(), QJsonArray());
}

TEST(ReportJson, TimeAlwaysSpellsOutItsOffset) {
    const struct {
        int offset;
        const char* text;
    } cases[] = {
        {0, "2026-12-21T02:30:05+00:00"},
        {-3 * 3600, "2026-12-21T02:30:05-03:00"},
        {5 * 3600 + 30 * 60, "2026-12-21T02:30:05+05:30"},
        {-(9 * 3600 + 30 * 60), "2026-12-21T02:30:05-09:30"},
    };
    for (const auto& c : cases) {
        const QDateTime time(QDate(2026, 12, 21), QTime(2, 30, 5), Qt::OffsetFromUTC, c.offset);
        EXPECT_EQ(iso_time_with_offset(time), QString::fromLatin1(c.text));
    }
    // Local time gets the machine's own offset.
    const QDateTime local = QDateTime::currentDateTime();
    EXPECT_TRUE(iso_time_with_offset(local).endsWith(
        QStringLiteral("%1%2:%3")
            .arg(local.offsetFromUtc() < 0 ? '-' : '+')
            .arg(qAbs(local.offsetFromUtc()) / 3600, 2, 10, QLatin1Char('0'))
            .arg(qAbs(local.offsetFromUtc()) / 60 % 60, 2, 10, QLatin1Char('0'))));
}

}  // namespace
