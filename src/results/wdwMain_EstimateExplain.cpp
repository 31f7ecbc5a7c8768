#include "mainwindow/wdwMain.h"

// Estimate and Explain come with their own work; until then they do nothing.
void wdwMain::EstimateQuery() {}
void wdwMain::ExplainQuery() {}
