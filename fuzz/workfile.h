#pragma once
// The file a fuzz target hands its input to the code under test through: one
// per process, in a folder of its own inside the system's temporary folder
// (QDir::tempPath(), so TMPDIR moves it, e.g. into memory), removed with the
// process. Each input replaces the whole content by plain system calls, so
// that no Qt file object is set up per input and nothing is buffered.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

class TFuzzWorkFile {
public:
    explicit TFuzzWorkFile(const QString &Name)
    {
        if (!FDir.isValid())
            std::abort();
        FPath = FDir.filePath(Name);
        FNative = QFile::encodeName(FPath);
    }

    const QString &Path() const { return FPath; }

    // The file holds exactly Data afterwards (it is created again if the
    // code under test renamed or removed it).
    void Write(const uint8_t *Data, size_t Size) const
    {
        const int Fd = ::open(FNative.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (Fd < 0)
            std::abort();
        size_t Done = 0;
        while (Done < Size) {
            const ssize_t W = ::write(Fd, Data + Done, Size - Done);
            if (W <= 0)
                std::abort();
            Done += size_t(W);
        }
        ::close(Fd);
    }

private:
    QTemporaryDir FDir;
    QString FPath;
    QByteArray FNative;
};
