// Both programs and zarvik_db started without XDG_RUNTIME_DIR, as from a desktop session that sets none:
// nothing on stderr. Runs on a real X display (tests/support/with-xvfb.sh): the offscreen platform has
// warnings of its own.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QProcessEnvironment consoleEnvironment(const QString& home, const QString& engineLocks) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("HOME"), home);
    // The engine's lock folder of these processes alone: slow neighbours cannot hold them up.
    env.insert(QStringLiteral("FIREBIRD_LOCK"), engineLocks);
    return env;
}

void start(QProcess& process, const char* program, const QStringList& args, const QString& dir,
           const QProcessEnvironment& env) {
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(dir);
    process.start(QString::fromLocal8Bit(program), args);
    ASSERT_TRUE(process.waitForStarted());
}

// Waits for the file to appear while the process runs; false when the process ended first.
bool waitForFile(QProcess& process, const QString& path) {
    for (int i = 0; i < 600; ++i) {
        if (QFileInfo::exists(path))
            return true;
        if (process.waitForFinished(100))
            return false;
    }
    return false;
}

TEST(QuietStart, ProgramsAndToolPrintNothingWithoutARuntimeDir) {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display";
    QTemporaryDir work;
    QTemporaryDir home;
    QTemporaryDir engineLocks;
    const QProcessEnvironment env = consoleEnvironment(home.path(), engineLocks.path());
    {
        QProcess tool;
        start(tool, ZARVIK_DB_PATH, {QStringLiteral("create"), QStringLiteral("ZARVIK.FDB")}, work.path(),
              env);
        ASSERT_TRUE(tool.waitForFinished(60000));
        EXPECT_EQ(tool.exitCode(), 0);
        EXPECT_EQ(tool.readAllStandardError(), QByteArray());
    }
    const QString guardDir = home.filePath(QStringLiteral(".Pelmor_SmallTS-") + QSysInfo::machineHostName());
    const std::pair<const char*, const char*> programs[] = {{TB_ZARVIK_PATH, "TGlFrameFull"},
                                                            {TB_ZARVIK_RAYON_PATH, "TGlFrame"}};
    for (const auto& [program, windowClass] : programs) {
        SCOPED_TRACE(program);
        QProcess first;
        start(first, program, {}, work.path(), env);
        // The restore socket is made once the windows and the data module exist.
        ASSERT_TRUE(waitForFile(first, guardDir + QStringLiteral("/Pelmor_SmallTS.") +
                                           QString::fromLatin1(windowClass)))
            << first.readAllStandardError().constData();

        QProcess second;
        start(second, program, {}, work.path(), env);
        ASSERT_TRUE(second.waitForFinished(60000));
        EXPECT_EQ(second.exitCode(), 0);
        EXPECT_EQ(second.readAllStandardError(), QByteArray());

        first.kill();
        first.waitForFinished();
        EXPECT_EQ(first.readAllStandardError(), QByteArray());
    }
}

} // namespace
