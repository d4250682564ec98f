#pragma once

// The small file that describes the bytes of a download kept for later: the address they came
// from and the validator (ETag or Last-Modified) of the answer that brought them.

#include <QByteArray>
#include <QString>

namespace github_assets::detail {

// The file's content for `url` and `validator`.
QByteArray encode_part_meta(const QString& url, const QByteArray& validator);

// The validator stored in `content` when it was stored for `url` and can be sent back as a
// header value; empty otherwise (the kept bytes are then not to be continued).
QByteArray decode_part_meta(const QByteArray& content, const QString& url);

}  // namespace github_assets::detail
