/*
 * Builds the contact line from the configuration; an empty line makes with_support_contact() leave
 * out the separator as well.
 */
#include "common/support_contact.h"

#include "config.h"

QString support_contact_line() {
    const QString contact = config::SUPPORT_CONTACT();
    return contact.isEmpty() ? QString() : QStringLiteral("Contato do suporte: ") + contact;
}

QString with_support_contact(const QString& text, const QString& separator) {
    const QString line = support_contact_line();
    return line.isEmpty() ? text : text + separator + line;
}
