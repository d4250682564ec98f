#include "modules/checkup/services/report_json.h"

#include "config.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <optional>

namespace {

QJsonValue text_or_null(const std::optional<QString>& text) {
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

QJsonObject check_json(const CheckResult& check) {
    return {
        {QStringLiteral("module"), text_or_null(check.module)},
        {QStringLiteral("status"), text_or_null(check.status)},
        {QStringLiteral("message"), text_or_null(check.message)},
        {QStringLiteral("current"), text_or_null(check.current)},
        {QStringLiteral("expected"), text_or_null(check.expected)},
    };
}

}  // namespace

QString iso_time_with_offset(const QDateTime& time) {
    // Qt writes "Z" for a zero offset; the offset is always spelled out here.
    const int offset = time.offsetFromUtc();
    const int minutes = qAbs(offset) / 60;
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
           (offset < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QByteArray report_json(const CheckupReport& report, const ReportContext& context) {
    QJsonArray checks;
    for (const CheckResult& check : report.checks) {
        checks.append(check_json(check));
    }
    QJsonArray fixes;
    for (const auto& [module, ok] : report.fixes_applied) {
        fixes.append(QJsonObject{{QStringLiteral("module"), module}, {QStringLiteral("ok"), ok}});
    }
    QJsonObject object{
        {QStringLiteral("program"), config::APP_NAME},
        {QStringLiteral("version"), config::APP_VERSION},
        {QStringLiteral("host"), context.host},
        {QStringLiteral("time"), iso_time_with_offset(context.time)},
        {QStringLiteral("mode"),
         context.check_only ? QStringLiteral("check-only") : QStringLiteral("repair")},
        {QStringLiteral("checks"), checks},
        {QStringLiteral("issues_found"), report.issues_found},
        {QStringLiteral("fixes_applied"), fixes},
    };
    if (report.error) {
        object.insert(QStringLiteral("error"), *report.error);
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}
