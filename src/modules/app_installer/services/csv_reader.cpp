/*
 * Splits CSV text into records, one per call of next, moving a single position forward over a view
 * whose text must outlive the reader. next returns false both at the end and on a bad record; only
 * the latter leaves error_ filled. Blank lines between records yield nothing but still count.
 */
#include "modules/app_installer/services/csv_reader.h"

namespace app_installer {

CsvReader::CsvReader(std::string_view text, std::size_t max_field)
    : text_(text), max_field_(max_field) {}

bool CsvReader::next(std::vector<std::string>& fields) {
    fields.clear();
    error_.clear();
    _skip_empty_lines();
    if (pos_ >= text_.size()) {
        return false;
    }
    // Saved because line breaks inside quotes advance current_line_ before an error is reported.
    record_line_ = current_line_;
    std::string field;
    bool quoted = false;  // inside a quoted part of the field
    for (;;) {
        // Checked before each character, so a field stops growing one byte past the limit.
        if (field.size() > max_field_) {
            error_ = "campo com mais de " + std::to_string(max_field_) +
                     " bytes no registro da linha " + std::to_string(record_line_);
            return false;
        }
        if (pos_ >= text_.size()) {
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
            quoted = _take_quoted(c, field);
        } else if (c == ',') {
            fields.push_back(std::move(field));
            field.clear();
        } else if (c == '"' && field.empty()) {
            // Quotes open only an empty field: a"b keeps its quote as text.
            quoted = true;
        } else if (_ends_record(c)) {
            fields.push_back(std::move(field));
            return true;
        } else {
            field += c;
        }
    }
}

void CsvReader::_skip_empty_lines() {
    while (pos_ < text_.size() && (text_[pos_] == '\n' || text_[pos_] == '\r')) {
        if (text_[pos_] == '\n') {
            ++current_line_;
        }
        ++pos_;
    }
}

bool CsvReader::_take_quoted(char c, std::string& field) {
    if (c != '"') {
        if (c == '\n') {
            ++current_line_;
        }
        field += c;
        return true;
    }
    // A doubled quote stands for one: "a""b" reads as a"b.
    if (pos_ < text_.size() && text_[pos_] == '"') {
        field += '"';
        ++pos_;
        return true;
    }
    return false;
}

bool CsvReader::_ends_record(char c) {
    const bool at_end = pos_ >= text_.size();
    if (c == '\r' && !at_end && text_[pos_] == '\n') {
        ++pos_;
    } else if (c != '\n' && !(c == '\r' && at_end)) {
        // A carriage return followed by anything but a line feed stays in the field.
        return false;
    }
    ++current_line_;
    return true;
}

}  // namespace app_installer
