#pragma once
#include <QDialog>

// The update check window. Its behaviour comes with the update check work;
// for now it only exists so that the menu and the start window can open it.
class wdwCheckSoftwareUpdate : public QDialog {
    Q_OBJECT
public:
    wdwCheckSoftwareUpdate();
};
