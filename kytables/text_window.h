// TextWindow: a framed pop-up box with text lines and one input field.
// Always a local object; the destructor removes it from the screen and
// brings back what it covered.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TextWindow {
public:
    TextWindow() = default;
    ~TextWindow();
    TextWindow(const TextWindow&) = delete;
    TextWindow& operator=(const TextWindow&) = delete;

    // lines and width include the frame, so k text lines need k + 2 lines.
    // A window that would reach the key bar's row (the screen's last) or
    // past column 79 is moved up or left just enough to fit.
    void open(std::int16_t lines, std::int16_t width, std::int16_t row, std::int16_t column);
    void setLine(const char* text, std::int16_t line);
    void show();
    // Reads an answer of at most maxLength characters into a field after
    // the text of the last non-empty line. Gives the NUL-terminated text,
    // owned by the window; Esc gives a first character ESC (0x1B). With
    // maxLength 1 any key ends it at once.
    const char* input(std::int16_t maxLength);

private:
    int lines_ = 0, width_ = 0, row_ = 0, column_ = 0;
    std::vector<std::string> text_;
    std::string answer_;
    bool shown_ = false;
    int saveId_ = -1;  // the screen region saved under the window

    void draw();
    int textWidth() const;  // room for text between the margin and the frame
    void fieldPlace(int& row, int& col) const;
    void drawField(int row, int col, int maxLength);
};
