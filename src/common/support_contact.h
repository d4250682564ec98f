#pragma once

// How the user reaches the organisation's support, as error texts show it below their own advice.
// Empty when the build names no contact (config::SUPPORT_CONTACT), so every text then stays as it
// was.

#include <QString>

// "Contato do suporte: {contact}", or empty.
QString support_contact_line();

// `text`, then `separator` and the contact line; `text` unchanged when there is no contact.
QString with_support_contact(const QString& text, const QString& separator = QStringLiteral("\n"));
