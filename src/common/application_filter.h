#pragma once

#include <QApplication>
#include <QPointer>

// Installs one event filter of type `Filter` on the whole application, once: `slot` keeps it
// (and forgets it when the application, its parent, is gone). Without a widget application
// nothing is installed.
template <typename Filter>
void install_application_filter(QPointer<Filter>& slot) {
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!application || slot) {
        return;
    }
    slot = new Filter(application);
    application->installEventFilter(slot);
}
