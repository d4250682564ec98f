#pragma once

// The records of this process's log file, parsed back into logger name, level and message.

#include <QString>
#include <QStringList>

#include <ostream>
#include <vector>

// Readable test failures.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

struct LogRecord {
    QString logger;
    QString level;
    QString message;
};

// Every record of the log file; a message with line breaks spans several lines of the file.
std::vector<LogRecord> read_log_records();

// "LEVEL message" of each record whose logger is `logger`, in order.
QStringList log_lines(const QString& logger);
