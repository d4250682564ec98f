#pragma once

// Types shared by the checkup engine, the feature modules and the windows that show results.

#include <QList>
#include <QMetaType>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// What a feature module's check() returns. Any field may be missing (the engine's "unknown"
// rules depend on it).
struct CheckResult {
    std::optional<QString> module;
    std::optional<QString> status;  // "ok", "needs_update", "warning" or "error"
    std::optional<QString> message;
    std::optional<QString> current;
    std::optional<QString> expected;
};

// Module identifier -> outcome of its repair, in the order of first attempt. Setting an
// identifier that is already present replaces its outcome in place.
class RepairMap {
public:
    using Entry = std::pair<QString, bool>;

    void set(const QString& module, bool outcome);
    std::optional<bool> value(const QString& module) const;
    int size() const { return static_cast<int>(entries_.size()); }
    bool empty() const { return entries_.empty(); }
    int count_true() const;
    const std::vector<Entry>& entries() const { return entries_; }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

private:
    std::vector<Entry> entries_;
};

// The result of a full checkup, or the worker's error report when `error` is set (then only
// `issues_found` 0 and an empty `fixes_applied` accompany it). Readers test `error` first.
struct CheckupReport {
    std::optional<QString> error;
    std::optional<QString> timestamp;  // always empty
    QList<CheckResult> checks;
    int issues_found = 0;
    RepairMap fixes_applied;
};

// A feature: constructible without arguments, checks itself and runs its repair or wizard.
class FeatureModule {
public:
    virtual ~FeatureModule() = default;
    virtual CheckResult check() = 0;
    virtual bool execute() = 0;
};

using ModuleFactory = std::function<std::unique_ptr<FeatureModule>()>;

template <typename Module>
ModuleFactory module_factory() {
    return [] { return std::unique_ptr<FeatureModule>(std::make_unique<Module>()); };
}

// One checkable module of the checkup registry.
struct CheckupEntry {
    QString id;
    QString name;
    ModuleFactory module;
    bool enabled = true;
};

// A new instance of the entry's module; throws std::runtime_error when there is none.
std::unique_ptr<FeatureModule> create_module(const CheckupEntry& entry);

// Text of the exception being handled ("erro desconhecido" for one that is no std::exception).
// Call only inside a catch block.
QString current_exception_text();

// A failure's text for the user: `text` (which may hold a system's or a library's own words,
// such as QFile::errorString()) with the usual file-system causes in Portuguese.
QString user_error_text(const QString& text);
// The same for an exception's message.
QString exception_text(const std::exception& error);

Q_DECLARE_METATYPE(CheckResult)
Q_DECLARE_METATYPE(CheckupReport)
