// Text from outside (a file or folder name, a guest's or a console's
// answer, a log line) made safe to print on a terminal: no control
// character reaches it, so none can set its title, clear its screen or
// break a row of a table.
#pragma once

#include <QString>

namespace veltrane {

// Every control character escaped: \n, \r, \t, \0, \e, else \xHH or \uHHHH
// (C1 controls, and Unicode's line and paragraph separators); a backslash
// stays as it is.
QString printable(const QString& text);

// The same, keeping line ends (LF, CR LF, and a CR that ends the text) and
// tabs: for text of many lines, such as a log or a message.
QString printable_lines(const QString& text);

}  // namespace veltrane
