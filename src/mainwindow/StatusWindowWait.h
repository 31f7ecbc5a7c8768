#pragma once
#include "core/connections/ConnectionWork.h"

#include <QString>

// Waits for work under the status window, as a search does: the window
// shows statusText and its Stop button, and being application-modal it
// takes all input meanwhile, so nothing else can start. Stop ends the wait
// at once (the work is told to end, and nothing of it is to be shown). The
// window is hidden again when this returns, on every path.
ConnectionWork::End waitUnderStatusWindow(ConnectionWork &work, const QString &statusText);
