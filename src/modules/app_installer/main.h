#pragma once

// The application installer as opened from the main window.

class Logger;
class QWidget;

namespace app_installer {

class AppInstallerModule {
public:
    AppInstallerModule();

    // Shows the applications dialog modally over `parent` until the user closes it. Every
    // failure is caught and logged here.
    void execute(QWidget* parent = nullptr);

private:
    const Logger& logger_;
};

}  // namespace app_installer
