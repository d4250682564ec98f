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

// {"program", "version", "host", "time", "mode" ("check-only" or "repair"), "checks": [{"module",
// "status", "message", "current", "expected"}] (absent fields null), "issues_found",
// "fixes_applied": [{"module", "ok"}] in the order attempted, and "error" only when the checkup
// failed}, on one line ending in a line break.
QByteArray report_json(const CheckupReport& report, const ReportContext& context);

// `time` at its own offset from UTC, as ISO 8601 (2026-12-21T02:30:00-03:00).
QString iso_time_with_offset(const QDateTime& time);
