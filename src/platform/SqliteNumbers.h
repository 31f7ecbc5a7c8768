#pragma once
#include <QString>
#include <QtGlobal>

struct sqlite3;

// What a cell of a SQLite file's number column stands for, judged by what
// the program shows of it. SQLite keeps any value in any column: a CSV
// import leaves '' or blanks where a number was missing, amounts as the
// text they were written in ('$1,000.00', in a MONEY column or a DECIMAL
// one alike), infinity where a number overflowed (shown Inf), and whatever
// else the file held; a program that binds bytes leaves blobs, shown as
// their text. The program registers three functions of its own on each
// connection, so that the search, the count and the values listing ask
// every cell the same:
//
//   palomir_blank(x)   1 where the cell is NULL or a text (or blob) of
//                      blanks (shown blank), else 0
//   palomir_number(x)  the cell's number: an INTEGER or a REAL as stored, a
//                      text or blob read as a typed number or amount is
//                      ($1,000.00 is 1000; Inf and -Inf the infinities);
//                      NULL for a blank or a text that is no number
//   palomir_shown(x)   the number as shown: a REAL as the 15 digits SQLite
//                      writes of it, read back (0.3 for 0.30000000000000004),
//                      so that numbers shown alike are equal and a list of
//                      them is one "in"; else palomir_number
namespace SqliteNumbers {

// A number as the functions give it; SQLite compares an INTEGER with a REAL
// by their values, exactly.
struct Number {
    bool integer = false;
    qint64 whole = 0;
    double real = 0;
};

// The number a REAL value is shown as: the decimal of the digits SQLite
// writes of it, as an INTEGER where that is whole and within 18 digits, else
// the double nearest it; beyond the largest double (SQLite writes that one
// as 1.79769313486232e+308) the largest double. palomir_shown answers this.
Number shown(double value);

// A literal SQLite reads as exactly that number.
QString literal(const Number &number);

// Registers the three functions on a connection; false when SQLite refused.
bool registerFunctions(sqlite3 *db);

} // namespace SqliteNumbers
