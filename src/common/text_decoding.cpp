/*
 * Both functions walk the bytes with one strict sequence check, so what the validator rejects is
 * exactly what the decoder drops.
 */
#include "common/text_decoding.h"

namespace {

// Length of the valid UTF-8 sequence starting at bytes[i], or 0 when it is not valid.
int valid_sequence_length(const QByteArray& bytes, int i) {
    // Plain char may be signed, which would make bytes from 0x80 up compare as negative.
    const auto byte = [&](int k) { return static_cast<unsigned char>(bytes[k]); };
    const int size = bytes.size();
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        return 1;
    }
    int length = 0;
    // Range allowed for the second byte; some lead bytes narrow it below. Later bytes use the full
    // 0x80 to 0xBF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) {
            low = 0xA0;  // no overlong forms
        } else if (lead == 0xED) {
            high = 0x9F;  // no surrogates
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) {
            low = 0x90;
        } else if (lead == 0xF4) {
            high = 0x8F;  // nothing above U+10FFFF
        }
    } else {
        return 0;
    }
    // Checked before any following byte is read, so a sequence cut off at the end never reads past
    // the array.
    if (i + length > size) {
        return 0;
    }
    if (byte(i + 1) < low || byte(i + 1) > high) {
        return 0;
    }
    for (int k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) {
            return 0;
        }
    }
    return length;
}

}  // namespace

QString decode_utf8_dropping_invalid(const QByteArray& bytes) {
    QByteArray valid;
    valid.reserve(bytes.size());
    for (int i = 0; i < bytes.size();) {
        const int length = valid_sequence_length(bytes, i);
        if (length == 0) {
            // Skips one byte only, so the next one gets its own chance as a lead: 61 C3 62 loses
            // C3 and decodes to "ab".
            ++i;
            continue;
        }
        valid.append(bytes.constData() + i, length);
        i += length;
    }
    return QString::fromUtf8(valid);
}

bool is_valid_utf8(const QByteArray& bytes) {
    for (int i = 0; i < bytes.size();) {
        const int length = valid_sequence_length(bytes, i);
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}
