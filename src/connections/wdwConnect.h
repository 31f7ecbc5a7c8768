#pragma once
#include <QDialog>

// The connect dialog (placeholder until the connections work lands).
class wdwConnect : public QDialog {
    Q_OBJECT
public:
    static wdwConnect *instance();
    wdwConnect();
};
