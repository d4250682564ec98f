#pragma once

// The one place where the look of both programs is defined: colour tokens, the font family with
// its factories, and the style-sheet templates.

#include <QFont>
#include <QString>

namespace Colors {
inline const QString PRIMARY = QStringLiteral("#2563EB");
inline const QString PRIMARY_DARK = QStringLiteral("#1D4ED8");
inline const QString PRIMARY_PRESSED = QStringLiteral("#1E40AF");
inline const QString PRIMARY_SURFACE = QStringLiteral("#EFF6FF");
inline const QString PRIMARY_BORDER = QStringLiteral("#BFDBFE");
inline const QString SUCCESS = QStringLiteral("#16A34A");
inline const QString SUCCESS_DARK = QStringLiteral("#15803D");
inline const QString SUCCESS_SURFACE = QStringLiteral("#F0FDF4");
inline const QString SUCCESS_BORDER = QStringLiteral("#BBF7D0");
inline const QString DANGER = QStringLiteral("#DC2626");
inline const QString DANGER_DARK = QStringLiteral("#B91C1C");
inline const QString DANGER_SURFACE = QStringLiteral("#FEF2F2");
inline const QString DANGER_BORDER = QStringLiteral("#FECACA");
inline const QString WARNING = QStringLiteral("#D97706");
inline const QString WARNING_SURFACE = QStringLiteral("#FFFBEB");
inline const QString WARNING_BORDER = QStringLiteral("#FDE68A");
inline const QString SURFACE = QStringLiteral("#FFFFFF");
inline const QString BACKGROUND = QStringLiteral("#F8FAFC");
inline const QString BORDER = QStringLiteral("#E2E8F0");
inline const QString BORDER_HOVER = QStringLiteral("#CBD5E1");
inline const QString TEXT_PRIMARY = QStringLiteral("#0F172A");
inline const QString TEXT_SECONDARY = QStringLiteral("#475569");
inline const QString TEXT_MUTED = QStringLiteral("#94A3B8");
inline const QString TEXT_INVERSE = QStringLiteral("#FFFFFF");
inline const QString HEADER_BG = QStringLiteral("#0F172A");
inline const QString HEADER_SURFACE = QStringLiteral("#1E293B");
inline const QString HEADER_TEXT = QStringLiteral("#F1F5F9");
inline const QString HEADER_SUBTITLE = QStringLiteral("#94A3B8");
inline const QString HEADER_ACCENT = QStringLiteral("#2563EB");
}  // namespace Colors

namespace Fonts {
inline const QString FAMILY = QStringLiteral("Segoe UI");

QFont make(int size, bool bold = false);
QFont title(int size = 20);
QFont heading(int size = 13);
QFont subheading(int size = 11);
QFont body(int size = 10);
QFont caption(int size = 9);
}  // namespace Fonts

namespace Styles {
QString btn_primary();
QString btn_secondary();
QString btn_success();
QString btn_ghost_danger();
// A disabled look for a ghost danger button that is disabled at times (its template has none):
// grey text and outline, as an outlined secondary button shows.
QString btn_ghost_danger_disabled();
QString card();
QString global_app();
}  // namespace Styles
