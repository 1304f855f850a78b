// The two programs as they are started, each in a process of its own: a
// file-size limit makes the kernel refuse their first write to a file (here
// the log lines Qt writes to stderr while it loads the platform plugin).
// Each program gets that as a failed write and goes on to start its window,
// instead of being ended by SIGXFSZ. On a Russian desktop each loads Qt's
// own texts in Russian.
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

struct TStart {
    // The program had its platform plugin loaded, past the refused writes.
    bool Started = false;
    // It ended before that: how.
    bool Ended = false;
    int Signal = 0;
    int ExitCode = 0;
};

// Starts Program in Dir with stderr going into a file, with no room for any
// file when NoRoom and on a desktop in Lang when given; waits until it has
// mapped Loaded (its platform plugin unless told) or has ended, then ends it.
TStart StartProgram(const char *Program, const QString &Dir, bool NoRoom, const QByteArray &Lang = QByteArray(),
                    const QByteArray &Loaded = "libqoffscreen")
{
    TStart Result;
    const QByteArray Cwd = QFile::encodeName(Dir);
    const QByteArray Err = Cwd + "/stderr.txt";
    std::vector<QByteArray> Env;
    for (char **E = environ; *E; ++E) {
        const QByteArray V(*E);
        const bool Locale = V.startsWith("LANG") || V.startsWith("LC_");
        if (!V.startsWith("QT_") && !V.startsWith("XDG_") && !(Locale && !Lang.isEmpty()))
            Env.push_back(V);
    }
    if (!Lang.isEmpty())
        Env.push_back("LANG=" + Lang);
    Env.push_back("QT_QPA_PLATFORM=offscreen");
    // Qt's log lines on loading plugins, to stderr even when that is no
    // terminal.
    Env.push_back("QT_DEBUG_PLUGINS=1");
    Env.push_back("QT_FORCE_STDERR_LOGGING=1");
    Env.push_back("XDG_CONFIG_HOME=" + Cwd);
    Env.push_back("XDG_CACHE_HOME=" + Cwd);
    std::vector<char *> Envp;
    for (QByteArray &V : Env)
        Envp.push_back(V.data());
    Envp.push_back(nullptr);
    char *Argv[] = {const_cast<char *>(Program), nullptr};

    const pid_t Pid = fork();
    if (Pid == 0) {
        // What a process gets from its parent by default, whatever this
        // test process has set.
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit L{};
        getrlimit(RLIMIT_FSIZE, &L);
        L.rlim_cur = 0;
        const int Fd = ::open(Err.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int Null = ::open("/dev/null", O_WRONLY);
        if (Fd < 0 || Null < 0 || dup2(Fd, 2) < 0 || dup2(Null, 1) < 0 || chdir(Cwd.constData()) != 0 ||
            (NoRoom && setrlimit(RLIMIT_FSIZE, &L) != 0))
            _exit(126);
        execve(Program, Argv, Envp.data());
        _exit(127);
    }
    if (Pid < 0)
        return Result;
    const QByteArray Maps = "/proc/" + QByteArray::number(Pid) + "/maps";
    const QByteArray Image = QFile::encodeName(QFileInfo(QFile::decodeName(Program)).canonicalFilePath());
    for (int Tick = 0; Tick < 3000; ++Tick) {
        int Status = 0;
        if (waitpid(Pid, &Status, WNOHANG) == Pid) {
            Result.Ended = true;
            Result.Signal = WIFSIGNALED(Status) ? WTERMSIG(Status) : 0;
            Result.ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : 0;
            return Result;
        }
        // The program's own image (this process's until the exec) with
        // the plugin.
        QFile M(QString::fromLocal8Bit(Maps));
        const QByteArray Mapped = M.open(QIODevice::ReadOnly) ? M.readAll() : QByteArray();
        if (!Image.isEmpty() && Mapped.contains(Image) && Mapped.contains(Loaded)) {
            Result.Started = true;
            break;
        }
        QThread::msleep(10);
    }
    ::kill(Pid, SIGKILL);
    int Status = 0;
    while (waitpid(Pid, &Status, 0) < 0 && errno == EINTR) {
    }
    return Result;
}

} // namespace

TEST(ProgramStart, BothProgramsOutliveAWritePastTheFileSizeLimit)
{
    const struct {
        const char *Name;
        const char *Path;
    } Programs[] = {
        {"Lorin", LORIN_PROGRAM},
        {"Lorinrscan", LORINRSCAN_PROGRAM},
    };
    for (const auto &P : Programs) {
        SCOPED_TRACE(P.Name);
        ASSERT_TRUE(QFile::exists(QString::fromLocal8Bit(P.Path))) << P.Path;
        // With room, the start writes to stderr.
        QTemporaryDir Roomy;
        ASSERT_TRUE(Roomy.isValid());
        const TStart Free = StartProgram(P.Path, Roomy.path(), false);
        EXPECT_TRUE(Free.Started) << "signal " << Free.Signal << ", exit code " << Free.ExitCode;
        EXPECT_GT(QFileInfo(Roomy.filePath(QStringLiteral("stderr.txt"))).size(), 0);

        // Without room, those writes fail and the program starts all the
        // same.
        QTemporaryDir Full;
        ASSERT_TRUE(Full.isValid());
        const TStart S = StartProgram(P.Path, Full.path(), true);
        EXPECT_NE(S.Signal, SIGXFSZ) << "ended by SIGXFSZ";
        EXPECT_FALSE(S.Ended) << "signal " << S.Signal << ", exit code " << S.ExitCode;
        EXPECT_TRUE(S.Started);
        EXPECT_EQ(QFileInfo(Full.filePath(QStringLiteral("stderr.txt"))).size(), 0);
    }
}

TEST(ProgramStart, BothProgramsLoadQtsOwnTextsInTheDesktopsLanguage)
{
    // Qt maps the translation file it loads: it shows in the process's maps
    // once the application object has installed it.
    const QByteArray Russian = "/qtbase_ru.qm";
    for (const char *Program : {LORIN_PROGRAM, LORINRSCAN_PROGRAM}) {
        SCOPED_TRACE(Program);
        QTemporaryDir Dir;
        ASSERT_TRUE(Dir.isValid());
        const TStart S = StartProgram(Program, Dir.path(), false, "ru_RU.UTF-8", Russian);
        EXPECT_TRUE(S.Started) << "signal " << S.Signal << ", exit code " << S.ExitCode;
    }
}
