#include "TerminalScreen.h"

#include <algorithm>

TerminalScreen::Row& TerminalScreen::Current() {
    while (rows_.size() <= row_)
        rows_.push_back({});
    return rows_[row_];
}

void TerminalScreen::Put(std::string_view character, int width) {
    if (column_ + width > columns_) {
        ++row_;
        column_ = 0;
        Current().continued = true;
        wrapped_ = true;
    }
    Row& row = Current();
    if (row.cells.size() < static_cast<std::size_t>(column_ + width))
        row.cells.resize(static_cast<std::size_t>(column_ + width), " ");
    row.cells[static_cast<std::size_t>(column_)] = std::string(character);
    if (width == 2)
        row.cells[static_cast<std::size_t>(column_) + 1] = "";
    column_ += width;
    widest_ = std::max(widest_, column_);
}

void TerminalScreen::Write(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (!escape_.empty()) {
            escape_ += static_cast<char>(byte);
            // ESC [ parameters, then one final byte from @ to ~.
            if (escape_.size() > 2 && byte >= 0x40 && byte <= 0x7e) {
                if (escape_ == "\033[K" || escape_ == "\033[0K") {
                    Row& row = Current();
                    if (row.cells.size() > static_cast<std::size_t>(column_))
                        row.cells.resize(static_cast<std::size_t>(column_));
                }
                escape_.clear();
            } else if (escape_.size() == 2 && byte != '[') {
                escape_.clear(); // a two-byte escape
            }
            continue;
        }
        if (byte == 0x1b) {
            escape_ = "\033";
        } else if (byte == '\r') {
            column_ = 0;
        } else if (byte == '\n') {
            ++row_;
            Current();
        } else if (byte == '\b') {
            column_ = std::max(column_ - 1, 0);
        } else if (byte < 0x20 || byte == 0x7f) {
            // passed over
        } else if (byte < 0x80) {
            Put(bytes.substr(i, 1), 1);
        } else if (byte >= 0xc0) {
            std::size_t length = 1;
            while (i + length < bytes.size() &&
                   (static_cast<unsigned char>(bytes[i + length]) & 0xc0) == 0x80)
                ++length;
            Put(bytes.substr(i, length), length >= 3 ? 2 : 1);
            i += length - 1;
        }
    }
}

std::string TerminalScreen::Text(const Row& row, bool wraps) {
    std::string text;
    for (const std::string& cell : row.cells)
        text += cell;
    while (!wraps && !text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

std::vector<std::string> TerminalScreen::Rows() const {
    std::vector<std::string> rows;
    for (const Row& row : rows_)
        rows.push_back(Text(row, false));
    return rows;
}

std::vector<std::string> TerminalScreen::Lines() const {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const auto wraps = [&](std::size_t at) {
            return at + 1 < rows_.size() && rows_[at + 1].continued;
        };
        std::string line = Text(rows_[i], wraps(i));
        while (wraps(i)) {
            ++i;
            line += Text(rows_[i], wraps(i));
        }
        if (!line.empty())
            lines.push_back(line);
    }
    return lines;
}

std::string TerminalScreen::CurrentRow() const {
    return row_ < rows_.size() ? Text(rows_[row_], false) : std::string();
}
