#pragma once
#include <QByteArray>
#include <QString>

// Replaces a file with Data in one step: written beside it into a private
// file of this save's own (TFreshFile) that gets the old file's access,
// flushed to the disk and renamed over it. Through links, the file they name
// is replaced, or made where the last one names no file yet; a pipe or a
// device is written to as it is, never waited for without end: a pipe that
// no program reads fails at once (ENXIO), a reader that takes no byte for
// 10 s ends the save (ETIMEDOUT). False when any of it could not be done,
// also when the folder may not be written to; the old file then stays as it
// was, and Reason (when given) says why in the system's words.
bool SaveWhole(const QString &FileName, const QByteArray &Data, QString *Reason = nullptr);

// The system's words for an errno, in the user's language where the system
// has them.
QString SystemReason(int Errno);

// A failure's message with the system's reason after it, so that a full disk
// or a folder that may not be written to is told apart from our own text:
// "<Text>: <Reason>", with no blank before the colon also where Text ends
// in one; Text alone, as it is, when there is no reason.
QString WithReason(const QString &Text, const QString &Reason);
