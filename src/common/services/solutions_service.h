#pragma once

// The catalogue of troubleshooting solutions that the user can start from the main window.

#include "common/feature_module.h"

#include <QList>
#include <QString>

#include <optional>

class Logger;

struct SolutionEntry {
    QString id;
    QString name;
    QString description;
    ModuleFactory module;
    bool enabled = true;
    std::optional<QString> icon;  // the picker shows "🔧" when absent
};

class SolutionsService {
public:
    // Loads the built-in catalogue.
    SolutionsService();
    // Starts from the given entries instead (tests and tools).
    explicit SolutionsService(QList<SolutionEntry> entries);

    SolutionsService(const SolutionsService&) = delete;
    SolutionsService& operator=(const SolutionsService&) = delete;

    // The enabled entries, in catalogue order.
    QList<SolutionEntry> get_available_solutions() const;

    // Runs the solution's feature module on the calling thread and returns its outcome; false
    // for an unknown or disabled identifier and for any failure. Never throws.
    bool execute_solution(const QString& solution_id);

    QList<SolutionEntry> solutions;

private:
    void _load_solutions();
    const Logger& logger_;
};

// The one instance of the process, created on first use.
SolutionsService& solutions_service();
