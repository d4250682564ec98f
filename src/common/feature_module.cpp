#include "common/feature_module.h"

#include <algorithm>

void RepairMap::set(const QString& module, bool outcome) {
    auto found = std::find_if(entries_.begin(), entries_.end(),
                              [&](const Entry& entry) { return entry.first == module; });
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
    return std::nullopt;
}

int RepairMap::count_true() const {
    return static_cast<int>(
        std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.second; }));
}
