/*
 * Writes a download's address and validator as compact JSON, and gives the validator back only
 * when the address is identical and the text is unchanged by Latin-1 and accepted as a header
 * value.
 */
#include "common/services/part_meta.h"

#include "common/services/http_fields.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace github_assets::detail {

QByteArray encode_part_meta(const QString& url, const QByteArray& validator) {
    QJsonObject meta;
    meta.insert(QStringLiteral("url"), url);
    meta.insert(QStringLiteral("validator"), QString::fromLatin1(validator));
    return QJsonDocument(meta).toJson(QJsonDocument::Compact);
}

QByteArray decode_part_meta(const QByteArray& content, const QString& url) {
    // Unparsable content gives an empty object, whose address reads as an empty string, so a
    // non-empty `url` is refused.
    const QJsonObject meta = QJsonDocument::fromJson(content).object();
    if (meta.value(QStringLiteral("url")).toString() != url) {
        return {};
    }
    const QString text = meta.value(QStringLiteral("validator")).toString();
    const QByteArray validator = text.toLatin1();
    // toLatin1 turns what it cannot hold into '?', which would pass for a header value.
    if (QString::fromLatin1(validator) != text || !is_header_value(validator)) {
        return {};
    }
    return validator;
}

}  // namespace github_assets::detail
