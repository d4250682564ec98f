/*
 * Builds the process's logging on spdlog and hands it QString messages as UTF-8. The LoggerService
 * constructor loads the configuration, makes the file and console sinks, then the main logger that
 * writes to both, and last clears old logs. Child loggers are made on first request from the same
 * sinks and level, so their records land in the same places. The order matters: sinks and level
 * must be set before any logger is made, and the main logger must exist before set-up can report
 * anything.
 */
#include "common/services/logger.h"

#include "common/services/log_sinks.h"
#include "config.h"

#include <spdlog/logger.h>

#include <QByteArray>

#include <map>
#include <mutex>

namespace {

const char MAIN_LOGGER[] = "Tarvo_Ombral";

void write_record(const std::shared_ptr<spdlog::logger>& logger, spdlog::level::level_enum level,
                  const QString& message) {
    // Holds the bytes that the view below points into, so it must live until log() returns. The
    // size counts UTF-8 bytes, not QString characters: "ção" is 3 characters but 5 bytes.
    const QByteArray text = message.toUtf8();
    // Passed as a plain view: braces in messages are text, not format fields.
    logger->log(level, spdlog::string_view_t(text.constData(), static_cast<size_t>(text.size())));
}

}  // namespace

Logger::Logger(std::shared_ptr<spdlog::logger> logger) : logger_(std::move(logger)) {}

void Logger::debug(const QString& message) const {
    write_record(logger_, spdlog::level::debug, message);
}
void Logger::info(const QString& message) const {
    write_record(logger_, spdlog::level::info, message);
}
void Logger::warning(const QString& message) const {
    write_record(logger_, spdlog::level::warn, message);
}
void Logger::error(const QString& message) const {
    write_record(logger_, spdlog::level::err, message);
}
void Logger::critical(const QString& message) const {
    write_record(logger_, spdlog::level::critical, message);
}

QString Logger::name() const {
    return QString::fromStdString(logger_->name());
}

// The constructor alone writes `sinks`, `level` and `main`, so later reads need no lock;
// `children` grows at run time and is guarded by `children_mutex`.
struct LoggerService::Impl {
    std::vector<spdlog::sink_ptr> sinks;
    spdlog::level::level_enum level = spdlog::level::info;
    std::unique_ptr<Logger> main;
    std::mutex children_mutex;
    std::map<QString, std::unique_ptr<Logger>> children;

    std::shared_ptr<spdlog::logger> make(const std::string& name) const {
        auto logger = std::make_shared<spdlog::logger>(name, sinks.begin(), sinks.end());
        logger->set_level(level);
        // The sinks drop what they cannot write; nothing a handler does may reach the caller.
        logger->set_error_handler([](const std::string&) {});
        return logger;
    }
};

LoggerService::LoggerService() : impl_(std::make_unique<Impl>()) {
    config::load();
    const config::LogConfig& settings = config::LOG_CONFIG();
    impl_->level = log_sinks::level_from_name(settings.level.toStdString());
    auto format = std::make_shared<log_sinks::RecordFormat>(settings.format.toStdString(),
                                                            settings.date_format.toStdString());
    // An unset value means 7; an explicit 0 is passed on as 0, not replaced.
    const int backup_days = settings.backup_days.value_or(7);
    const std::filesystem::path file = std::filesystem::u8path(settings.file.toStdString());

    auto file_sink = std::make_shared<log_sinks::DailyFileSink>(format, file, backup_days);
    file_sink->set_level(impl_->level);
    auto console_sink = std::make_shared<log_sinks::ConsoleSink>(format);
    // Two filters apply, the logger's level first and then the sink's own. With debug configured,
    // debug records pass to the file but not to the console; with warn configured, info records
    // reach neither.
    console_sink->set_level(spdlog::level::info);
    impl_->sinks = {file_sink, console_sink};
    impl_->main = std::make_unique<Logger>(impl_->make(MAIN_LOGGER));
    if (!file_sink->open_error().empty()) {
        impl_->main->warning(QString::fromStdString(file_sink->open_error()));
    }

    log_sinks::remove_old_logs(file, backup_days, log_sinks::Clock::now(),
                               [this](const std::string& name) {
                                   impl_->main->info(QStringLiteral("Log antigo removido: ") +
                                                     QString::fromStdString(name));
                               });
}

// Defined here because unique_ptr needs the complete Impl to delete it.
LoggerService::~LoggerService() = default;

LoggerService& LoggerService::instance() {
    // Never destroyed: records written from other static destructors or late threads at exit
    // still find their handlers.
    static LoggerService* service = new LoggerService();
    return *service;
}

const Logger& LoggerService::get_logger(const QString& name) {
    if (name.isEmpty()) {
        return *impl_->main;
    }
    // Held through look-up and creation, so two threads asking for the same new name get one
    // logger.
    std::lock_guard<std::mutex> guard(impl_->children_mutex);
    // operator[] inserts a null pointer for a new name, so null means not made yet; if make()
    // throws, the next call tries again. Entries are never erased, so returned references stay
    // valid.
    auto& child = impl_->children[name];
    if (!child) {
        child = std::make_unique<Logger>(
            impl_->make(std::string(MAIN_LOGGER) + "." + name.toStdString()));
    }
    return *child;
}

void LoggerService::debug(const QString& message) const {
    impl_->main->debug(message);
}
void LoggerService::info(const QString& message) const {
    impl_->main->info(message);
}
void LoggerService::warning(const QString& message) const {
    impl_->main->warning(message);
}
void LoggerService::error(const QString& message) const {
    impl_->main->error(message);
}
void LoggerService::critical(const QString& message) const {
    impl_->main->critical(message);
}

LoggerService& logger_service() {
    return LoggerService::instance();
}

const Logger& get_logger(const QString& name) {
    return LoggerService::instance().get_logger(name);
}
