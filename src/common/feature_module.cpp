/*
 * Keeps repair outcomes in a small list searched from the front, builds modules from registry
 * entries, and turns failures into text for the user through one shared translation step.
 */
#include "common/feature_module.h"

#include "platform/error_text.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

void RepairMap::set(const QString& module, bool outcome) {
    auto found = std::find_if(entries_.begin(), entries_.end(),
                              [&](const Entry& entry) { return entry.first == module; });
    // Setting a to false, b to true, then a to true leaves a before b, and count_true() gives 2.
    if (found != entries_.end()) {
        found->second = outcome;
    } else {
        entries_.emplace_back(module, outcome);
    }
}

std::optional<bool> RepairMap::value(const QString& module) const {
    for (const Entry& entry : entries_) {
        if (entry.first == module) {
            return entry.second;
        }
    }
    // No value means no outcome was recorded, which differs from a recorded false.
    return std::nullopt;
}

int RepairMap::count_true() const {
    return static_cast<int>(
        std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.second; }));
}

std::unique_ptr<FeatureModule> create_module(const CheckupEntry& entry) {
    // Calling an empty std::function would throw std::bad_function_call, without this message.
    if (!entry.module) {
        throw std::runtime_error("módulo sem classe registrada");
    }
    std::unique_ptr<FeatureModule> module = entry.module();
    if (!module) {
        throw std::runtime_error("o módulo não pôde ser criado");
    }
    return module;
}

QString current_exception_text() {
    try {
        // Rethrows the exception being handled to sort it by type; with none active, this ends the
        // program through std::terminate.
        throw;
    } catch (const std::exception& e) {
        return exception_text(e);
    } catch (...) {
        return QStringLiteral("erro desconhecido");
    }
}

QString user_error_text(const QString& text) {
    return QString::fromStdString(platform::localized_error_text(text.toStdString()));
}

QString exception_text(const std::exception& error) {
    return QString::fromStdString(platform::localized_error_text(error.what()));
}
