/*
 * Turns a checkup report into output bounded by MAX_REPORT_LINE: one JSON line for programs, or
 * one sentence for people. The JSON is built whole and measured, and if it is too long it is
 * rebuilt with shorter texts and, if need be, fewer checks until the best fit is found. The
 * sentence is cut by its UTF-8 size. Both rely on cut(), where a negative limit means the full
 * text.
 */
#include "modules/checkup/services/report_json.h"

#include "config.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace {

// Added on top of the limit, so a cut text has up to `limit` + 1 UTF-16 units: "abcde" cut to 3
// gives "abc" and the mark.
const QString CUT_MARK = QStringLiteral("…");

// No cut when `limit` is negative.
QString cut(const QString& text, int limit) {
    if (limit < 0 || text.size() <= limit) {
        return text;
    }
    int keep = limit;
    if (keep > 0 && text.at(keep - 1).isHighSurrogate()) {
        --keep;  // never half a character
    }
    return text.left(keep) + CUT_MARK;
}

// A missing text becomes JSON null, which keeps it apart from an empty one; the key is there in
// both cases.
QJsonValue text_or_null(const std::optional<QString>& text, int limit) {
    return text ? QJsonValue(cut(*text, limit)) : QJsonValue(QJsonValue::Null);
}

QJsonObject check_json(const CheckResult& check, int limit) {
    return {
        {QStringLiteral("module"), text_or_null(check.module, limit)},
        {QStringLiteral("status"), text_or_null(check.status, limit)},
        {QStringLiteral("message"), text_or_null(check.message, limit)},
        {QStringLiteral("current"), text_or_null(check.current, limit)},
        {QStringLiteral("expected"), text_or_null(check.expected, limit)},
    };
}

// The report with every text cut to `limit` characters (none when negative) and only its first
// `checks` checks.
QByteArray report_line(const CheckupReport& report, const ReportContext& context, int limit,
                       int checks) {
    QJsonArray check_list;
    for (int i = 0; i < checks; ++i) {
        check_list.append(check_json(report.checks.at(i), limit));
    }
    QJsonArray fixes;
    for (const auto& [module, ok] : report.fixes_applied) {
        fixes.append(QJsonObject{{QStringLiteral("module"), cut(module, limit)},
                                 {QStringLiteral("ok"), ok}});
    }
    // `issues_found` is the report's full count, even if the list of checks is shortened, so the
    // two may differ in a truncated report.
    QJsonObject object{
        {QStringLiteral("program"), config::APP_NAME},
        {QStringLiteral("version"), config::APP_VERSION},
        {QStringLiteral("host"), cut(context.host, limit)},
        {QStringLiteral("time"), iso_time_with_offset(context.time)},
        {QStringLiteral("mode"),
         context.check_only ? QStringLiteral("check-only") : QStringLiteral("repair")},
        {QStringLiteral("checks"), check_list},
        {QStringLiteral("issues_found"), report.issues_found},
        {QStringLiteral("fixes_applied"), fixes},
    };
    if (report.error) {
        object.insert(QStringLiteral("error"), cut(*report.error, limit));
    }
    // Any limit of 0 or more sets the flag, even if no text turned out long enough to be cut. Only
    // the full form, with limit -1 and all checks, goes without it.
    if (limit >= 0 || checks < report.checks.size()) {
        object.insert(QStringLiteral("truncated"), true);
    }
    // The compact form has no line breaks of its own and JSON escapes those inside texts, so the
    // final one is the only one in the output.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

// The pair is replaced first; otherwise "\r\n" would become two spaces instead of one.
QString one_line(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

}  // namespace

QString iso_time_with_offset(const QDateTime& time) {
    // Qt writes "Z" for a zero offset; the offset is always spelled out here.
    const int offset = time.offsetFromUtc();
    // Worked on without the sign, which is put in front separately. An offset of -12600 seconds
    // gives 210 minutes, so 3 and 30, written "-03:30"; a zero offset gives "+00:00".
    const int minutes = qAbs(offset) / 60;
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
           (offset < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QByteArray report_json(const CheckupReport& report, const ReportContext& context) {
    // Measures by building the complete line, since escaping and UTF-8 make its size hard to
    // foresee from the texts. The halving search below keeps the number of such builds small.
    const auto fitting = [&](int limit, int checks) {
        return report_line(report, context, limit, checks).size() <= MAX_REPORT_LINE;
    };
    // The largest n in [low, high] for which `fits(n)` holds (it holds for all below one that
    // does); low - 1 when there is none.
    const auto largest = [](int low, int high, const auto& fits) {
        // For the range 0 to 10 with 6 as the largest fit, it tries 5 (fits), 8 (no), 6 (fits) and
        // 7 (no), then returns 6.
        int found = low - 1;
        while (low <= high) {
            const int middle = low + (high - low) / 2;
            if (fits(middle)) {
                found = middle;
                low = middle + 1;
            } else {
                high = middle - 1;
            }
        }
        return found;
    };
    const int all_checks = report.checks.size();
    if (fitting(-1, all_checks)) {
        return report_line(report, context, -1, all_checks);
    }
    // Every text keeps at least its start; the checks that do not fit so are left out.
    constexpr int SHORTEST_CUT = 64;
    // The number of checks is settled first, with texts at their shortest. If not even an empty
    // list fits, the search returns -1, which is raised to 0 to stay a valid count.
    const int checks =
        std::max(0, largest(0, all_checks, [&](int n) { return fitting(SHORTEST_CUT, n); }));
    // With the checks fixed, the space left over goes to longer texts. The result must not stay at
    // -1 when nothing fits, because cut() would take that as no limit at all; hence the raise to 0
    // below.
    const int limit = largest(0, MAX_REPORT_LINE, [&](int n) { return fitting(n, checks); });
    return report_line(report, context, std::max(limit, 0), checks);
}

// Tests `error` first, as the issue count says nothing about a run that failed. The check-only
// form names each check that is not ok, the repair form names only the modules whose repair
// failed.
QString report_summary(const CheckupReport& report, bool check_only) {
    QString summary;
    if (report.error) {
        summary = (check_only ? QStringLiteral("Verificação falhou: %1")
                              : QStringLiteral("Checkup falhou: %1"))
                      .arg(*report.error);
    } else if (report.issues_found == 0) {
        summary = check_only ? QStringLiteral("Verificação concluída - sistema OK")
                             : QStringLiteral("Checkup concluído - sistema OK");
    } else if (check_only) {
        QStringList found;
        for (const CheckResult& check : report.checks) {
            if (check.status != QStringLiteral("ok")) {
                found.append(
                    QStringLiteral("%1 (%2)").arg(check.module.value_or(QStringLiteral("?")),
                                                  check.status.value_or(QStringLiteral("?"))));
            }
        }
        summary = QStringLiteral(
                      "Verificação concluída - %1 problema(s) encontrado(s), nenhuma "
                      "correção aplicada: %2")
                      .arg(report.issues_found)
                      .arg(found.join(QStringLiteral(", ")));
    } else {
        QStringList failed;
        for (const auto& [module, ok] : report.fixes_applied) {
            if (!ok) {
                failed.append(module);
            }
        }
        summary = QStringLiteral("Checkup concluído - %1 problema(s), %2 corrigido(s)")
                      .arg(report.issues_found)
                      .arg(report.fixes_applied.count_true());
        if (!failed.isEmpty()) {
            summary += QStringLiteral("; não corrigido(s): ") + failed.join(QStringLiteral(", "));
        }
    }
    // Messages and error texts may hold line breaks, and the caller relies on the summary being a
    // single last line.
    summary = one_line(config::APP_NAME + QStringLiteral(": ") + summary);
    // Within the bound in UTF-8 bytes, with room for the line break that follows it.
    QString bounded = summary;
    for (int keep = summary.size(); bounded.toUtf8().size() > MAX_REPORT_LINE - 1;) {
        // One UTF-16 unit takes at most 3 bytes in UTF-8, so dropping a third of the excess does
        // not cut more than needed: 300 bytes too many drop 100 units. The minimum of 1 keeps the
        // loop moving when the excess is 1 or 2 bytes.
        keep -= std::max(1, (bounded.toUtf8().size() - (MAX_REPORT_LINE - 1)) / 3);
        // Cut from the full summary each time, not from the last attempt, so that only one cut
        // mark ends the text.
        bounded = cut(summary, keep);
    }
    return bounded;
}
