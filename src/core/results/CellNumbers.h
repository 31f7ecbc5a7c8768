#pragma once
#include <QByteArrayView>
#include <QStringView>

// The number at the start of a cell's text, as the list sorts numeric
// columns: a period is the decimal point, and a text that does not start
// with a number counts as 0. A money text ("$1,000.00", "-$5.00", "(5.00)",
// or any cell when money is true) counts by its amount: currency signs are
// skipped, commas between digits group thousands, and parentheses mean minus.
double resultsCellNumber(QStringView text, bool money);
// The same for a cell's UTF-8 text.
double resultsCellNumber(QByteArrayView utf8, bool money);
