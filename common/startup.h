#pragma once
// What both programs set up in their process before anything else runs
// (the first call of each main; tests that need the same process call it
// too).

// A write past the file-size limit (RLIMIT_FSIZE, set by the shell, a
// container or a quota) fails with EFBIG like a full disk, so every writer
// reports it with its own message and keeps what it had: by default the
// kernel sends SIGXFSZ, which ends the program mid-write. Likewise a write
// into a pipe whose reader has gone fails with EPIPE instead of SIGPIPE
// ending the program (a save onto a pipe, a scan in progress with it). Safe
// to call more than once.
void PrepareProcess();

// Once the application object exists: Qt's own texts (file, print and page
// set-up dialogs, the print preview's tool bar, the edit fields' menus) in
// the desktop's language, from Qt's translation for the system locale. Our
// own texts are in none of Qt's contexts and stay as they are. Without a
// translation for that language nothing changes. True when one was installed.
bool InstallQtTranslation();
