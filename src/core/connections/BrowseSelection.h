#pragma once
#include <QString>

// What the browse lists have chosen under a connection: a database, a schema
// in it, a table or view in that. A level is empty while nothing is chosen
// there; a choice at one level empties the levels below it.
struct BrowseSelection {
    QString database{};
    QString schema{};
    QString tableView{};
};
