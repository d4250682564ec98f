#pragma once

// Check results as the wallpaper module reports its problems, for the windows that show them.

#include "common/feature_module.h"

#include <QString>

inline CheckResult problem(const QString& status, const QString& message) {
    CheckResult result;
    result.module = QStringLiteral("wallpaper");
    result.status = status;
    result.message = message;
    return result;
}
