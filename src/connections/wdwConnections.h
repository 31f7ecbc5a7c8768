#pragma once
#include <QDialog>

// The saved-connections manager (placeholder until its work lands).
class wdwConnections : public QDialog {
    Q_OBJECT
public:
    wdwConnections();
};
