#pragma once
#include <QDialog>

// The export dialog (placeholder until the export work lands). It hides
// rather than closes, keeping its last choice.
class wdwExportResults : public QDialog {
    Q_OBJECT
public:
    wdwExportResults();
};
