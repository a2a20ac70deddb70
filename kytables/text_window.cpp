// TextWindow: a framed box over the screen (or its text lines on a
// stream), with one input field after the text of its last line.
#include "kytables/text_window.h"

#include <algorithm>

#include "compiler/gcc_restrict.h"
#include "kytables/ui.h"

using kyt::Cell;
using kyt::SCREEN_COLS;
using kyt::ui;

namespace {

bool printable(int key) {
    return key >= 0x20 && key < 0x7f;
}

struct FrameChars {
    char32_t horizontal, vertical, topLeft, topRight, bottomLeft, bottomRight;
};

FrameChars frameChars(bool utf8) {
    if (utf8) return {U'─', U'│', U'┌', U'┐', U'└', U'┘'};
    return {U'-', U'|', U'+', U'+', U'+', U'+'};
}

}  // namespace

TextWindow::~TextWindow() {
    if (!shown_) return;
    kyt::Ui& u = ui();
    u.windows().remove(saveId_);
    u.present();
}

void TextWindow::open(std::int16_t lines, std::int16_t width, std::int16_t row,
                      std::int16_t column) {
    if (shown_) {
        ui().windows().remove(saveId_);
        shown_ = false;
    }
    // A frame needs two lines and two columns; the screen bounds the rest,
    // and the key bar's row stays free, so that the box's keys are seen.
    const int room = kyt::keyBarRow(ui().fittedRows());
    lines_ = std::clamp<int>(lines, 2, room);
    width_ = std::clamp<int>(width, 2, SCREEN_COLS);
    // Moved up or left just enough to fit.
    row_ = std::clamp<int>(row, 0, room - lines_);
    column_ = std::clamp<int>(column, 0, SCREEN_COLS - width_);
    text_.assign(static_cast<std::size_t>(lines_ - 2), std::string{});
    answer_.clear();
}

void TextWindow::setLine(const char* text, std::int16_t line) {
    if (line < 0 || line >= static_cast<int>(text_.size())) return;
    text_[static_cast<std::size_t>(line)] = text ? text : "";
    if (shown_) draw();
}

void TextWindow::show() {
    if (lines_ == 0) return;  // never opened
    kyt::Ui& u = ui();
    if (!shown_) {
        saveId_ = u.windows().push(row_, column_, lines_, width_);
        shown_ = true;
    }
    draw();
    u.windowShown(text_);
    u.present();
}

void TextWindow::draw() {
    kyt::Screen& screen = ui().screen();
    FrameChars f = frameChars(ui().utf8Frames());
    int bottom = row_ + lines_ - 1, right = column_ + width_ - 1;
    screen.at(row_, column_) = Cell{f.topLeft};
    screen.at(row_, right) = Cell{f.topRight};
    screen.at(bottom, column_) = Cell{f.bottomLeft};
    screen.at(bottom, right) = Cell{f.bottomRight};
    screen.fill(row_, column_ + 1, width_ - 2, f.horizontal);
    screen.fill(bottom, column_ + 1, width_ - 2, f.horizontal);
    for (int i = 0; i < static_cast<int>(text_.size()); ++i) {
        int r = row_ + 1 + i;
        screen.at(r, column_) = Cell{f.vertical};
        screen.at(r, right) = Cell{f.vertical};
        screen.fill(r, column_ + 1, width_ - 2, U' ');
        screen.put(r, column_ + 2,
                   std::string_view(text_[static_cast<std::size_t>(i)])
                       .substr(0, static_cast<std::size_t>(textWidth())));
    }
}

int TextWindow::textWidth() const {
    return std::max(width_ - 3, 0);
}

// The field stands after the text of the last non-empty line, one blank
// after it unless the text ends in a blank itself (as "... ? " does).
void TextWindow::fieldPlace(int& row, int& col) const {
    int line = 0;
    for (int i = static_cast<int>(text_.size()) - 1; i >= 0; --i) {
        if (!text_[static_cast<std::size_t>(i)].empty()) {
            line = i;
            break;
        }
    }
    row = row_ + 1 + line;
    int length = 0;
    if (!text_.empty()) {
        const std::string& text = text_[static_cast<std::size_t>(line)];
        length = std::min(static_cast<int>(text.size()), textWidth());
        if (length > 0 && text[static_cast<std::size_t>(length - 1)] != ' ') ++length;
    }
    col = std::min(column_ + 2 + length, column_ + width_ - 2);
}

void TextWindow::drawField(int row, int col, int maxLength) {
    kyt::Ui& u = ui();
    if (!u.screenMode()) return;
    // The field ends at the right frame at the latest.
    int limit = std::min(col + maxLength + 1, column_ + width_ - 1);
    for (int c = col; c < limit; ++c) {
        std::size_t i = static_cast<std::size_t>(c - col);
        char32_t ch = i < answer_.size() ? static_cast<char32_t>(answer_[i]) : U' ';
        u.screen().at(row, c) = Cell{ch};
    }
    int cursor = std::min(col + static_cast<int>(answer_.size()), column_ + width_ - 2);
    u.setCursor(row, std::max(cursor, col));
}

const char* TextWindow::input(std::int16_t maxLength) {
    answer_.clear();
    if (lines_ == 0) return answer_.c_str();  // never opened: nothing to type into
    if (!shown_) show();
    kyt::Ui& u = ui();
    int length = std::max<int>(maxLength, 1);
    kyt::BoxKeyBar keys(length == 1 ? kyt::anyKeyBar() : kyt::answerKeyBar());
    int row = 0, col = 0;
    fieldPlace(row, col);
    for (;;) {
        drawField(row, col, length);
        int key = u.readKey();
        if (key == kyt::KEY_ESC) {
            GCC_RESTRICT_FALSE_POSITIVE_BEGIN
            answer_ = "\x1b";
            GCC_RESTRICT_FALSE_POSITIVE_END
            break;
        }
        if (length == 1) {
            // Any key ends a one-character field at once.
            if (printable(key)) answer_ = static_cast<char>(key);
            break;
        }
        if (key == kyt::KEY_ENTER) break;
        if (key == kyt::KEY_BACKSPACE) {
            if (!answer_.empty()) answer_.pop_back();
        } else if (printable(key)) {
            if (static_cast<int>(answer_.size()) < length) {
                answer_ += static_cast<char>(key);
            } else if (u.screenMode()) {
                u.io().write("\a");  // the field is full
            }
        }
    }
    u.hideCursor();
    u.present();
    return answer_.c_str();
}
