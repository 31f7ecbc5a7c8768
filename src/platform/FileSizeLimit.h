#pragma once

// A write past the process's file-size limit (ulimit -f) ends the process
// with SIGXFSZ unless the signal is handled; handled, the write fails with
// EFBIG ("File too large"), which the writer reports as it reports a full
// disk. Installs a handler that does nothing, once per process, unless the
// signal already has one. A handler, not SIG_IGN: programs started from this
// one get the default back.
void failWritesPastFileSizeLimit();
