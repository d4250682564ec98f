/*
 * Checks the two texts made from a finished CheckupReport: the one-line JSON of report_json and
 * the readable sentence of report_summary. The tests fill reports by hand, mostly through check(),
 * and pass the JSON through parsed(), which enforces the one-line shape before any member is
 * looked at. Nothing mutable is shared, so the tests can run in any order. Lengths are compared
 * with MAX_REPORT_LINE in UTF-8 bytes, not in characters.
 */
#include "modules/checkup/services/report_json.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <vector>

namespace {

// Leaving out current and expected keeps them without a value, which the JSON shows as null rather
// than as an empty text.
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

// A single line break, at the very end, means the report is one line; breaks inside texts have to
// arrive escaped. Broken JSON fails here and returns an empty object, so the caller's comparisons
// then fail too instead of crashing.
QJsonObject parsed(const QByteArray& json) {
    EXPECT_TRUE(json.endsWith('\n'));
    EXPECT_EQ(json.count('\n'), 1) << json.data();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return document.object();
}

// A fixed offset of -3 hours keeps the expected text, 2026-12-21T02:30:05-03:00, the same in
// whatever time zone the tests run.
const QDateTime kTime(QDate(2026, 12, 21), QTime(2, 30, 5), Qt::OffsetFromUTC, -3 * 3600);

TEST(ReportJson, CarriesEveryCheckAndTheRepairsInTheirOrder) {
    CheckupReport report;
    // Mixes what JSON must escape (quotes, a backslash, a line break) with characters that take
    // several bytes in UTF-8; the text has to come back unchanged.
    const QString awkward = QStringLiteral("Aspas \"duplas\", barra \\ e\nquebra de linha — ção ✓");
    report.checks = {
        check("wallpaper", "needs_update", awkward, QStringLiteral("C:\\Fotos\\\"Férias\".jpg"),
              QStringLiteral("/opt/tarvo/wallpaper_generated.png")),
        check("zeta", "ok", QStringLiteral("tudo certo")),
    };
    CheckResult bare;  // a module that reported nothing at all
    report.checks.append(bare);
    report.issues_found = 2;
    // Set in reverse alphabetical order on purpose for the comparison below: output sorted by name
    // would put alfa first and fail.
    report.fixes_applied.set(QStringLiteral("zeta"), false);
    report.fixes_applied.set(QStringLiteral("alfa"), true);

    // The last value selects the mode: false is reported as "repair", true as "check-only".
    const QJsonObject object =
        parsed(report_json(report, {QStringLiteral("estação-01"), kTime, false}));

    EXPECT_EQ(object.value("program").toString(), QStringLiteral("Tarvo - Ombral"));
    EXPECT_EQ(object.value("version").toString(), QStringLiteral("1.0.0"));
    EXPECT_EQ(object.value("host").toString(), QStringLiteral("estação-01"));
    EXPECT_EQ(object.value("time").toString(), QStringLiteral("2026-12-21T02:30:05-03:00"));
    EXPECT_EQ(object.value("mode").toString(), QStringLiteral("repair"));
    // The default of -1 tells a missing or non-numeric member from a real count, which matters
    // most where the expected count is 0.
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
    // A missing key would read as Undefined, which is not equal to Null, so this also proves that
    // the key is written when there is no value.
    EXPECT_EQ(checks.at(1).toObject().value("current"), QJsonValue(QJsonValue::Null));
    for (const char* key : {"module", "status", "message", "current", "expected"}) {
        EXPECT_EQ(checks.at(2).toObject().value(key), QJsonValue(QJsonValue::Null)) << key;
    }
    // The repairs are an array of small objects because QJsonObject sorts its keys and would lose
    // the order in which the repairs were recorded.
    EXPECT_EQ(object.value("fixes_applied").toArray(),
              (QJsonArray{QJsonObject{{"module", "zeta"}, {"ok", false}},
                          QJsonObject{{"module", "alfa"}, {"ok", true}}}));
}

TEST(ReportJson, AFailedCheckupCarriesItsError) {
    CheckupReport report;
    report.error = QStringLiteral("registro \"corrompido\"\nlinha 2");
    const QJsonObject object = parsed(report_json(report, {QStringLiteral("pc"), kTime, true}));
    // The quotes and the line break come back intact here, while parsed() has already shown that
    // the break did not split the line.
    EXPECT_EQ(object.value("error").toString(), *report.error);
    EXPECT_EQ(object.value("mode").toString(), QStringLiteral("check-only"));
    EXPECT_EQ(object.value("checks").toArray(), QJsonArray());
    EXPECT_EQ(object.value("issues_found").toInt(-1), 0);
    EXPECT_EQ(object.value("fixes_applied").toArray(), QJsonArray());
}

TEST(ReportJson, TimeAlwaysSpellsOutItsOffset) {
    // Zero must read +00:00, not the short Z that Qt's ISO format gives for UTC. The half-hour
    // offsets check that minutes survive: 5 * 3600 + 30 * 60 is 19800 seconds, or +05:30.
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
    // The sign is taken apart from the digits, and the division works on the absolute value. For
    // -34200 seconds that gives '-', then 34200 / 3600 = 9 and 34200 / 60 % 60 = 30, so -09:30.
    EXPECT_TRUE(iso_time_with_offset(local).endsWith(
        QStringLiteral("%1%2:%3")
            .arg(local.offsetFromUtc() < 0 ? '-' : '+')
            .arg(qAbs(local.offsetFromUtc()) / 3600, 2, 10, QLatin1Char('0'))
            .arg(qAbs(local.offsetFromUtc()) / 60 % 60, 2, 10, QLatin1Char('0'))));
}

// Device-management services keep 2,048 characters of output: a report that would be longer is
// cut in its long texts, and stays one line of valid JSON that says it was cut.
TEST(ReportJson, ALongReportStaysWithinTheLineBound) {
    // Each é takes two bytes in UTF-8, so the middle alone is 6000 bytes. The quotes and
    // backslashes grow when escaped, and the emoji is a surrogate pair that must not be split.
    const QString long_path = QStringLiteral("C:\\Usuários\\\"João\"\\") +
                              QString(3000, QChar(u'é')) + QStringLiteral("😀.jpg");
    // Only 500 characters, but 3000 once escaped, so a limit applied to the unescaped text would
    // let this line grow too long.
    const QString control = QString(500, QChar(u'\x01'));  // six characters each in JSON
    struct Case {
        const char* name;
        CheckupReport report;
    };
    std::vector<Case> cases(4);
    cases[0].name = "long current and expected";
    cases[0].report.checks = {
        check("wallpaper", "needs_update", QStringLiteral("curta"), long_path, long_path)};
    cases[1].name = "control characters";
    cases[1].report.checks = {check("wallpaper", "error", control)};
    cases[2].name = "long error";
    cases[2].report.error = QString(5000, QChar(u'x'));
    cases[3].name = "many checks";
    // These texts are already short, so cutting them gains almost nothing; whole checks have to be
    // left out to stay within the bound.
    for (int i = 0; i < 200; ++i) {
        cases[3].report.checks.append(check("módulo", "needs_update", QStringLiteral("m")));
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set to the full number of checks, so the comparison below shows that the count still
        // covers checks the line had no room for: 200 stays 200.
        c.report.issues_found = c.report.checks.size();
        const QByteArray line = report_json(c.report, {QStringLiteral("estação"), kTime, true});
        // The size includes the line break at the end.
        EXPECT_LE(line.size(), MAX_REPORT_LINE);
        const QJsonObject object = parsed(line);
        EXPECT_TRUE(object.value("truncated").toBool());
        EXPECT_EQ(object.value("host").toString(), QStringLiteral("estação"));
        EXPECT_EQ(object.value("issues_found").toInt(-1), c.report.issues_found);
        const QJsonArray checks = object.value("checks").toArray();
        EXPECT_LE(checks.size(), c.report.checks.size());
        for (const QJsonValue& value : checks) {
            // A null current reads as an empty string, which lets the checks without a path pass
            // the next line; a path that was cut has to end in the ellipsis.
            const QString current = value.toObject().value("current").toString();
            EXPECT_TRUE(current.isEmpty() || current.endsWith(QStringLiteral("…"))) << c.name;
            // U+FFFD is what decoding leaves where a character was cut in half, so its absence
            // shows that cuts fall between whole characters.
            EXPECT_FALSE(current.contains(QChar(0xFFFD)));
        }
        if (c.report.error) {
            EXPECT_TRUE(object.value("error").toString().endsWith(QStringLiteral("…")));
            // Guards against cutting far more than needed: of 5000 characters, more than 1000 must
            // remain.
            EXPECT_GT(object.value("error").toString().size(), 1000);
        }
    }
    // A short texts stays whole in a report that is cut.
    const QJsonObject first =
        parsed(report_json(cases[0].report, {QStringLiteral("estação"), kTime, true}));
    EXPECT_EQ(first.value("checks").toArray().at(0).toObject().value("message").toString(),
              QStringLiteral("curta"));
    // A report that fits is not marked.
    CheckupReport small;
    small.checks = {check("wallpaper", "ok", QStringLiteral("ok"))};
    // The key is absent, not false, when nothing was cut.
    EXPECT_FALSE(
        parsed(report_json(small, {QStringLiteral("h"), kTime, true})).contains("truncated"));
}

TEST(ReportSummary, OneLineForEachOutcome) {
    CheckupReport ok;
    ok.checks = {check("wallpaper", "ok", QStringLiteral("ok"))};
    CheckupReport found;
    found.checks = {check("wallpaper", "needs_update", QStringLiteral("m")),
                    check("rede", "ok", QStringLiteral("m")),
                    check("proxy", "warning", QStringLiteral("m"))};
    found.issues_found = 2;
    // The same findings with one repair that worked and one that failed. The sentence counts the
    // successes, 1 of 2, and names the failure, proxy; rede was ok and appears in neither list.
    CheckupReport repaired = found;
    repaired.fixes_applied.set(QStringLiteral("wallpaper"), true);
    repaired.fixes_applied.set(QStringLiteral("proxy"), false);
    CheckupReport failed;
    // Has both kinds of line break. The expected text puts a single space for "\r\n" as well as
    // for "\n", so the summary stays on one line.
    failed.error = QStringLiteral("Não foi possível criar a pasta C:\\logs:\r\nacesso\nnegado");
    CheckupReport huge;
    // 4000 times ç is 8000 bytes in UTF-8, twice what a count of characters would suggest.
    huge.error = QString(4000, QChar(u'ç'));
    const struct {
        // Holds a reference, so the reports above must outlive this table; they are locals of the
        // same test.
        const CheckupReport& report;
        bool check_only;
        QString summary;
    } cases[] = {
        {ok, true, QStringLiteral("Tarvo - Ombral: Verificação concluída - sistema OK")},
        {ok, false, QStringLiteral("Tarvo - Ombral: Checkup concluído - sistema OK")},
        {found, true,
         QStringLiteral("Tarvo - Ombral: Verificação concluída - 2 problema(s) encontrado(s), "
                        "nenhuma correção aplicada: wallpaper (needs_update), proxy (warning)")},
        {repaired, false,
         QStringLiteral("Tarvo - Ombral: Checkup concluído - 2 problema(s), 1 corrigido(s); não "
                        "corrigido(s): proxy")},
        {failed, true,
         QStringLiteral("Tarvo - Ombral: Verificação falhou: Não foi possível criar a pasta "
                        "C:\\logs: acesso negado")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(report_summary(c.report, c.check_only), c.summary);
    }
    const QString cut = report_summary(huge, false);
    EXPECT_LT(cut.toUtf8().size(), MAX_REPORT_LINE);
    // The lower limit makes the cut use nearly the whole bound. A few bytes may stay free, because
    // ç takes two bytes, the ellipsis three, and neither can be split.
    EXPECT_GT(cut.toUtf8().size(), MAX_REPORT_LINE - 8);
    EXPECT_TRUE(cut.startsWith(QStringLiteral("Tarvo - Ombral: Checkup falhou: ççç")));
    EXPECT_TRUE(cut.endsWith(QStringLiteral("…")));
}

}  // namespace
