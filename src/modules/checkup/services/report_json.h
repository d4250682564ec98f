#pragma once

// The checkup report as one JSON object, for device-management tools that read the console
// checkup's output.

#include "common/feature_module.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

struct ReportContext {
    QString host;
    QDateTime time;   // when the checkup started; written as ISO 8601 with its UTC offset
    bool check_only;  // no repair was asked for
};

// Device-management services keep only the last 2,048 characters of a script's output: a report
// line (its line break included) never holds more UTF-8 bytes than this.
constexpr int MAX_REPORT_LINE = 2048;

// {"program", "version", "host", "time", "mode" ("check-only" or "repair"), "checks": [{"module",
// "status", "message", "current", "expected"}] (absent fields null), "issues_found",
// "fixes_applied": [{"module", "ok"}] in the order attempted, and "error" only when the checkup
// failed}, on one line ending in a line break. A report that would be longer than
// MAX_REPORT_LINE has its long texts cut, each ending in "…" where it was cut, and carries
// "truncated": true; checks that still do not fit are left out from the end.
QByteArray report_json(const CheckupReport& report, const ReportContext& context);

// The outcome in one line without a line break, within MAX_REPORT_LINE: "Tarvo - Ombral:
// Checkup concluído - 1 problema(s), 0 corrigido(s); não corrigido(s): wallpaper".
QString report_summary(const CheckupReport& report, bool check_only);

// `time` at its own offset from UTC, as ISO 8601 (2026-12-21T02:30:00-03:00).
QString iso_time_with_offset(const QDateTime& time);
