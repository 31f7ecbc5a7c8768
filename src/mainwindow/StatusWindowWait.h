#pragma once
#include "core/connections/ConnectionWork.h"

#include <QString>

class QWidget;

// Waits for work under the status window, as a search does: the window
// stands over window (the one whose work it is), shows statusText and its
// Stop button, and holds back the input of the program's other windows
// meanwhile, so nothing else can start. Stop ends the wait at once (the
// work is told to end, and nothing of it is to be shown). The window is
// hidden again when this returns, on every path.
ConnectionWork::End waitUnderStatusWindow(ConnectionWork &work, const QString &statusText, QWidget *window);
