#pragma once

// Reader of comma-separated text: fields may be enclosed in double quotes (a quote inside such
// a field is written twice, and it may span lines), records end with LF or CR LF, and empty
// lines are skipped. A field longer than the reader's bound is malformed input, so that a hostile
// file cannot make one field grow without limit. Plain C++ so that it can be exercised on its own.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace app_installer {

class CsvReader {
public:
    explicit CsvReader(std::string_view text, std::size_t max_field = std::string::npos);

    // Reads the next record into `fields`. Returns false at the end of the text, or on malformed
    // input, in which case error() says why.
    bool next(std::vector<std::string>& fields);

    const std::string& error() const { return error_; }
    // Line (from 1) on which the last record read began.
    std::size_t line() const { return record_line_; }

private:
    // Skips the line ends before a record: empty lines carry none.
    void _skip_empty_lines();
    // Takes `c`, just read inside a quoted part of `field`: a doubled quote is one quote, a
    // single one ends the part (false).
    bool _take_quoted(char c, std::string& field);
    // Whether `c`, just read outside quotes, ends the record: LF, CR LF (the LF taken too), or a
    // CR at the end of the text.
    bool _ends_record(char c);

    std::string_view text_;
    std::size_t max_field_;
    std::size_t pos_ = 0;
    std::size_t current_line_ = 1;
    std::size_t record_line_ = 0;
    std::string error_;
};

}  // namespace app_installer
