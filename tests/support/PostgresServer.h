#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A throw-away PostgreSQL cluster for one test process: its own folder under
// the temporary folder, its own free port on 127.0.0.1, superuser "vor" with a
// fixed password, durability off for a quick start. As root the server runs
// as the "postgres" system user (PostgreSQL refuses root).
//
// The server is a child of the test process and gets SIGQUIT when the thread
// that started it ends, so a crashed or killed test leaves no server behind;
// its folder is removed by the next start(). Start it from the main thread.
class PostgresServer
{
public:
    PostgresServer();
    ~PostgresServer();
    PostgresServer(const PostgresServer &) = delete;
    PostgresServer &operator=(const PostgresServer &) = delete;

    // Creates and starts the cluster. False with *whyNot naming the step that
    // failed and why (with the end of the server's log where there is one).
    bool start(QString *whyNot);
    // Stops the server at once (no clean shutdown: nothing here is kept) and
    // removes its folder. Also done by the destructor.
    void stop();
    bool isRunning() const;

    // A new, empty database with a name no earlier call returned; empty with
    // *error when it cannot be made.
    QString createDatabase(QString *error);

    QString host() const { return QStringLiteral("127.0.0.1"); }
    int port() const { return m_port; }
    QString user() const { return QStringLiteral("vor"); }
    QString password() const { return QStringLiteral("vor-test-password"); }
    // postgresql://vor@127.0.0.1:PORT/DB (no password: see password()).
    QString address(const QString &database) const;

    // The cluster's own folder (data, socket, log), and the server's process.
    QString folder() const;
    qint64 processId() const;

private:
    bool runAsServerUser(const QString &program, const QStringList &arguments, QString *output);
    QStringList serverUserCommand(const QString &program, const QStringList &arguments) const;
    bool giveToServerUser(const QString &path, QString *whyNot) const;
    bool launch(int port, QString *whyNot);
    void endServer();
    QString logTail() const;

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_server;
    QString m_binDir;
    int m_port = 0;
    int m_databases = 0;
    bool m_asServerUser = false;
    unsigned m_serverUid = 0;
    unsigned m_serverGid = 0;
};
