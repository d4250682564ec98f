#pragma once

// What a download call ended with, as one text a test can compare.

#include "common/services/github_assets_service.h"

#include <QString>

#include <functional>

// The message of the DownloadError that `call` throws, or "<no failure>".
inline QString failure_of(const std::function<void()>& call) {
    try {
        call();
    } catch (const github_assets::DownloadError& e) {
        return e.message();
    }
    return QStringLiteral("<no failure>");
}
