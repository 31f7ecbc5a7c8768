#include "mainwindow/wdwMain.h"

// Placeholders until the catalog listing lands.
void wdwMain::PopulateDatabases(const QString &, const QString &, const QString &, const QString &, const QString &) {}
void wdwMain::PopulateSchemas(const QString &, const QString &, const QString &, const QString &, const QString &,
                              const QString &) {}
void wdwMain::PopulateListTablesViews(const QString &, const QString &, const QString &, const QString &,
                                      const QString &, const QString &, const QString &, const QString &) {}
void wdwMain::PlaceSizeControls() {}
