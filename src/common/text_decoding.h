#pragma once

#include <QByteArray>
#include <QString>

// Decodes UTF-8 output of child processes, dropping every byte that is not part of a valid
// sequence (instead of replacing it), so a stray byte never turns into a visible symbol.
QString decode_utf8_dropping_invalid(const QByteArray& bytes);

// Whether `bytes` is UTF-8 throughout (no stray, overlong, surrogate or cut-short sequence).
bool is_valid_utf8(const QByteArray& bytes);
