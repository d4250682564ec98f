#pragma once

// The first use of a font fills the application's font database (on Linux: fontconfig reads its
// configuration and caches), which takes several milliseconds. A thread of its own can do that
// while the user-interface thread creates the window, so the window's first layout finds the
// database ready. The database is shared by all threads and guarded by Qt.

#include <QFont>
#include <QList>

#include <thread>

class FontPreloader {
public:
    // Needs the application object; looks the given fonts up at once, on its own thread.
    explicit FontPreloader(QList<QFont> fonts);
    ~FontPreloader();

    FontPreloader(const FontPreloader&) = delete;
    FontPreloader& operator=(const FontPreloader&) = delete;

private:
    std::thread thread_;
};
