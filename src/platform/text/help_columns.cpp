/*
 * Builds one row of help text by appending words while counting the width of the current line.
 */
#include "platform/text/help_columns.h"

#include <sstream>

namespace ot {

std::string helpRow(const std::string& flag, const std::string& help, std::size_t column, std::size_t line) {
    std::string out = "  " + flag;
    // Leaves at least two spaces before the help: at column 10, an 8-character `out` is padded, a
    // 9-character one breaks the line.
    out += out.size() + 1 < column ? std::string(column - out.size(), ' ') : "\n" + std::string(column, ' ');
    std::size_t width = column;
    std::istringstream words(help);
    bool first = true;
    for (std::string word; words >> word; first = false) {
        if (!first && width + 1 + word.size() > line) {
            out += "\n" + std::string(column, ' ');
            width = column;
        } else if (!first) {
            out += ' ';
            ++width;
        }
        out += word;
        width += word.size();
    }
    return out + "\n";
}

}  // namespace ot
