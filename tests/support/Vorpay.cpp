/*
 * Runs the vorpay program once, blocking until it ends, and hands back its exit status and output.
 */
#include "tests/support/Vorpay.h"

#include <QProcess>

VorpayRun runVorpay(const QStringList &args, const QString &settings, const QString &db, const QString &workingDir)
{
    QStringList all;
    if (!settings.isEmpty())
        all << QStringLiteral("--settings") << settings;
    if (!db.isEmpty())
        all << QStringLiteral("--db") << db;
    all << args;

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    process.setProcessEnvironment(env);
    if (!workingDir.isEmpty())
        process.setWorkingDirectory(workingDir);
    process.start(QStringLiteral(VOR_BIN_DIR "/vorpay"), all);
    VorpayRun run;
    // Also false when the program could not be started. The limit is two minutes; the wait after
    // kill() lets the process end before its QProcess is destroyed.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        run.err = QStringLiteral("vorpay did not finish");
        return run;
    }
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    // After a crash the status stays -1, while the output read so far is kept.
    if (process.exitStatus() == QProcess::NormalExit)
        run.status = process.exitCode();
    return run;
}
