/*
 * Sets the process's signal dispositions and installs Qt's translation for the system locale; the
 * two steps are independent of each other.
 */
#include "common/startup.h"
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <csignal>

void PrepareProcess()
{
    // Value-initialised, so sa_flags is zero and the plain sa_handler form is used.
    struct sigaction Ignore {};
    Ignore.sa_handler = SIG_IGN;
    sigemptyset(&Ignore.sa_mask);
    sigaction(SIGXFSZ, &Ignore, nullptr);
    sigaction(SIGPIPE, &Ignore, nullptr);
}

bool InstallQtTranslation()
{
    QCoreApplication *App = QCoreApplication::instance();
    if (!App)
        return false;
    // Owned by the application: Qt looks texts up until it is gone.
    auto *Translator = new QTranslator(App);
    const QString Dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (Translator->load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"), Dir) &&
        QCoreApplication::installTranslator(Translator))
        return true;
    // On a failed load or install the translator is deleted at once instead of staying a child of
    // the application.
    delete Translator;
    return false;
}
