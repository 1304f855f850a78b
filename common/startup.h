#pragma once
// What both programs set up in their process before anything else runs
// (the first call of each main; tests that need the same process call it
// too).

// A write past the file-size limit (RLIMIT_FSIZE, set by the shell, a
// container or a quota) fails with EFBIG like a full disk, so every writer
// reports it with its own message and keeps what it had: by default the
// kernel sends SIGXFSZ, which ends the program mid-write. Safe to call more
// than once.
void PrepareProcess();
