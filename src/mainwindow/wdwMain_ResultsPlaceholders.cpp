// Stand-ins for the search run's handlers until the results are built.
#include "mainwindow/wdwMain.h"

void wdwMain::cmdSearch_Action() {}
void wdwMain::lstResults_DoubleClick() {}
bool wdwMain::lstResults_HeaderPressed(int) { return false; }
