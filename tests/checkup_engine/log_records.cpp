/*
 * Reads the whole log file afresh on each call and folds its lines into records, which log_lines
 * then filters by exact logger name.
 */
#include "log_records.h"

#include "config.h"

#include <QFile>
#include <QRegularExpression>

std::vector<LogRecord> read_log_records() {
    QFile file(config::LOGS_DIR() + QStringLiteral("/tarvo_ombral.log"));
    std::vector<LogRecord> records;
    if (!file.open(QIODevice::ReadOnly)) {
        // A file that cannot be opened looks the same as an empty log.
        return records;
    }
    const QString text = QString::fromUtf8(file.readAll());
    const QRegularExpression head(QStringLiteral(
        "^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} - (\\S+) - (DEBUG|INFO|WARNING|ERROR|"
        "CRITICAL) - (.*)$"));
    QStringList lines = text.split(QLatin1Char('\n'));
    // Text ending in a line break splits into a last empty piece, which would otherwise be added
    // to the final message as a blank line.
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    for (const QString& line : lines) {
        const auto match = head.match(line);
        if (match.hasMatch()) {
            records.push_back({match.captured(1), match.captured(2), match.captured(3)});
        } else if (!records.empty()) {
            // A line without a header continues the record above it; before the first header there
            // is none, so such lines are dropped.
            records.back().message += QStringLiteral("\n") + line;
        }
    }
    return records;
}

QStringList log_lines(const QString& logger) {
    QStringList lines;
    for (const LogRecord& record : read_log_records()) {
        if (record.logger == logger) {
            lines << record.level + QStringLiteral(" ") + record.message;
        }
    }
    return lines;
}
