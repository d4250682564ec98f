#pragma once

// The process-wide logging service: one file handler (rotated at local midnight) and one console
// handler on standard output, shared by the main logger "Tarvo_Ombral" and its child loggers.

#include <QString>

#include <memory>
#include <string>

namespace spdlog {
class logger;
}

class Logger {
public:
    explicit Logger(std::shared_ptr<spdlog::logger> logger);

    void debug(const QString& message) const;
    void info(const QString& message) const;
    void warning(const QString& message) const;
    void error(const QString& message) const;
    void critical(const QString& message) const;

    QString name() const;

private:
    std::shared_ptr<spdlog::logger> logger_;
};

class LoggerService {
public:
    // The one instance of the process; the first call runs the set-up (handlers, old-log removal).
    // A log file that cannot be opened leaves the console handler alone, with a warning there;
    // throws only when the configuration cannot be loaded.
    static LoggerService& instance();

    // Child logger "Tarvo_Ombral.{name}"; the main logger for an empty name.
    const Logger& get_logger(const QString& name = QString());

    void debug(const QString& message) const;
    void info(const QString& message) const;
    void warning(const QString& message) const;
    void error(const QString& message) const;
    void critical(const QString& message) const;

    ~LoggerService();
    LoggerService(const LoggerService&) = delete;
    LoggerService& operator=(const LoggerService&) = delete;

private:
    LoggerService();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

LoggerService& logger_service();
const Logger& get_logger(const QString& name = QString());
