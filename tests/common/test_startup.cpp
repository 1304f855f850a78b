// The process set-up that both programs run first: a write past the
// file-size limit fails like a full disk instead of ending the program.
#include "common/startup.h"
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr rlim_t kRoom = 4096;

// Run in a child process: writes twice the room to File under the limit.
// Exits 0 when the room was filled and the write after it was refused with
// EFBIG; 2 on anything else.
[[noreturn]] void WritePastTheLimit(const char *File)
{
    const int Fd = ::open(File, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    rlimit L{};
    if (Fd < 0 || getrlimit(RLIMIT_FSIZE, &L) != 0)
        _exit(2);
    L.rlim_cur = kRoom;
    if (setrlimit(RLIMIT_FSIZE, &L) != 0)
        _exit(2);
    static char Data[2 * kRoom];
    size_t Done = 0;
    for (;;) {
        const ssize_t N = ::write(Fd, Data + Done, sizeof Data - Done);
        if (N < 0)
            _exit(errno == EFBIG && Done == kRoom ? 0 : 2);
        Done += size_t(N);
        if (Done == sizeof Data)
            _exit(2);
    }
}

// The disposition of SIGXFSZ now.
void (*FileSizeHandler())(int)
{
    struct sigaction Now {};
    sigaction(SIGXFSZ, nullptr, &Now);
    return Now.sa_handler;
}

} // namespace

TEST(StartUp, AWritePastTheFileSizeLimitFailsInsteadOfEndingTheProcess)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QByteArray File = QFile::encodeName(Dir.filePath(QStringLiteral("out")));
    // Each child starts from the default a process gets, whatever this
    // one has set.
    EXPECT_EXIT(
        {
            std::signal(SIGXFSZ, SIG_DFL);
            PrepareProcess();
            WritePastTheLimit(File.constData());
        },
        ::testing::ExitedWithCode(0), "");
    // The same write, without the set-up, ends the process.
    EXPECT_EXIT(
        {
            std::signal(SIGXFSZ, SIG_DFL);
            WritePastTheLimit(File.constData());
        },
        ::testing::KilledBySignal(SIGXFSZ), "");
}

TEST(StartUp, IgnoresTheFileSizeSignalAndMayRunTwice)
{
    PrepareProcess();
    EXPECT_EQ(FileSizeHandler(), SIG_IGN);
    PrepareProcess();
    EXPECT_EQ(FileSizeHandler(), SIG_IGN);

    // A Qt writer in this process sees the refusal as a failed write.
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    QFile F(Dir.filePath(QStringLiteral("qt")));
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    rlimit Old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &Old), 0);
    rlimit L = Old;
    L.rlim_cur = kRoom;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &L), 0);
    const QByteArray Data(int(3 * kRoom), 'x');
    const bool Written = F.write(Data) == Data.size() && F.flush();
    const QFileDevice::FileError Error = F.error();
    F.close();
    setrlimit(RLIMIT_FSIZE, &Old);
    EXPECT_FALSE(Written);
    EXPECT_EQ(Error, QFileDevice::WriteError);
    EXPECT_EQ(QFileInfo(F.fileName()).size(), qint64(kRoom));
}
