#include "modules/app_installer/services/csv_reader.h"

namespace app_installer {

CsvReader::CsvReader(std::string_view text, std::size_t max_field)
    : text_(text), max_field_(max_field) {}

bool CsvReader::next(std::vector<std::string>& fields) {
    fields.clear();
    error_.clear();
    const std::size_t size = text_.size();
    // Empty lines carry no record.
    while (pos_ < size && (text_[pos_] == '\n' || text_[pos_] == '\r')) {
        if (text_[pos_] == '\n') {
            ++current_line_;
        }
        ++pos_;
    }
    if (pos_ >= size) {
        return false;
    }
    record_line_ = current_line_;
    std::string field;
    bool quoted = false;  // inside a quoted part of the field
    for (;;) {
        if (field.size() > max_field_) {
            error_ = "campo com mais de " + std::to_string(max_field_) +
                     " bytes no registro da linha " + std::to_string(record_line_);
            return false;
        }
        if (pos_ >= size) {
            if (quoted) {
                error_ =
                    "aspas sem fechamento no registro da linha " + std::to_string(record_line_);
                return false;
            }
            fields.push_back(std::move(field));
            return true;
        }
        const char c = text_[pos_++];
        if (quoted) {
            if (c == '"') {
                if (pos_ < size && text_[pos_] == '"') {
                    field += '"';
                    ++pos_;
                } else {
                    quoted = false;
                }
            } else {
                if (c == '\n') {
                    ++current_line_;
                }
                field += c;
            }
            continue;
        }
        if (c == ',') {
            fields.push_back(std::move(field));
            field.clear();
        } else if (c == '"' && field.empty()) {
            quoted = true;
        } else if (c == '\n' || (c == '\r' && pos_ < size && text_[pos_] == '\n') ||
                   (c == '\r' && pos_ >= size)) {
            if (c == '\r' && pos_ < size) {
                ++pos_;
            }
            ++current_line_;
            fields.push_back(std::move(field));
            return true;
        } else {
            field += c;
        }
    }
}

}  // namespace app_installer
