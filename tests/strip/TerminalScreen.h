#pragma once

#include <string>
#include <string_view>
#include <vector>

// What a terminal `columns` wide shows after the bytes a program wrote to it,
// as far as wendrix-strip's output needs: characters (one of three or more
// UTF-8 bytes, such as kana and kanji, takes two columns), carriage return,
// line feed and ESC [ K (erase to the end of the row); other escape sequences
// and control characters are passed over. A character that no longer fits
// on its row goes to the start of a new one, as a terminal wraps.
class TerminalScreen {
  public:
    explicit TerminalScreen(int columns) : columns_(columns) {}
    explicit TerminalScreen(int columns, std::string_view bytes) : columns_(columns) {
        Write(bytes);
    }

    void Write(std::string_view bytes);

    // Every row from the first, without the blanks at its end.
    std::vector<std::string> Rows() const;
    // The rows that are not empty, a row that wrapped joined with the next.
    std::vector<std::string> Lines() const;
    // The row the cursor stands on.
    std::string CurrentRow() const;
    // Whether any row has wrapped onto the next.
    bool Wrapped() const { return wrapped_; }
    // The most columns any row has held.
    int Widest() const { return widest_; }

  private:
    struct Row {
        std::vector<std::string> cells; // a character each; "" right of a wide one
        bool continued = false;         // it goes on from the row before
    };
    void Put(std::string_view character, int width);
    Row& Current();
    // The row's text; without its blanks at the end unless it `wraps`.
    static std::string Text(const Row& row, bool wraps);

    int columns_;
    std::vector<Row> rows_{Row{}};
    std::size_t row_ = 0;
    int column_ = 0;
    bool wrapped_ = false;
    int widest_ = 0;
    std::string escape_; // an escape sequence not yet ended
};
