// TableDef: the layout of a table as the editor shows it (title, columns,
// headings, widths, print formats), and the progress marks of a command.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TableDef {
public:
    struct Column {
        std::string heading;
        int width = 12;
        std::string format = "%12.3f";
    };

    void setTitle(const char* text);
    void setColumnCount(std::int16_t count);
    void setVisibleRows(std::int16_t rows);
    void setHeading(const char* text, std::int16_t col);
    void setWidth(std::int16_t characters, std::int16_t col);
    void setFormat(const char* format, std::int16_t col);
    // Called once after the last column has been defined. Brings the layout
    // within what the editor shows: 1 to 16 columns, widths 1 to 80, 1 to 20
    // visible rows. A format that does not suit its column's type is replaced
    // by a plain one when the cells are drawn.
    void finish();

    // A progress mark (".") of a running command; the marks of one command
    // add up on the status line and leave the rows intact.
    void progress(const char* text);

    // Library side.
    const std::string& title() const { return title_; }
    const std::vector<Column>& columns() const { return columns_; }
    int visibleRows() const { return visibleRows_; }

private:
    std::string title_;
    std::vector<Column> columns_;
    int visibleRows_ = 17;
};
