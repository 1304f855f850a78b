#pragma once
// How a test answers a file dialog that a window runs through the shared
// file-dialog helper (ExecFileDialog's hook): with the next path it queued.
#include <QFileDialog>
#include <QStringList>
#include <gtest/gtest.h>

// Selects the next queued path and confirms the dialog (true); an empty path
// cancels it. A dialog with nothing queued fails the test and is cancelled.
inline bool AnswerFileDialog(QFileDialog &D, QStringList &Paths)
{
    if (Paths.isEmpty()) {
        ADD_FAILURE() << "unexpected file dialog: " << D.objectName().toStdString() << " \""
                      << D.windowTitle().toStdString() << '"';
        return false;
    }
    const QString Path = Paths.takeFirst();
    if (Path.isEmpty())
        return false;
    D.selectFile(Path);
    return true;
}
