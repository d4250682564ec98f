#include "modules/checkup/startup/font_preloader.h"

#include <QFontInfo>

#include <utility>

FontPreloader::FontPreloader(QList<QFont> fonts)
    : thread_([fonts = std::move(fonts)] {
          for (const QFont& font : fonts) {
              // Resolving the font to a real one fills the database.
              QFontInfo(font).family();
          }
      }) {}

FontPreloader::~FontPreloader() {
    thread_.join();
}
