#pragma once

// A loopback SMTP sink for the mail benchmarks: a server on 127.0.0.1 in a
// thread of its own that accepts connections, offers PIPELINING, answers
// every command at once and takes each message to its line ".". It keeps
// nothing. startAndWait() returns its port; quit() and wait() end it.

#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <future>
#include <memory>

// Accepts connections and answers every command at once; takes a message
// until the line ".".
class SinkSmtpServer : public QThread
{
public:
    quint16 startAndWait()
    {
        start();
        return m_port.get_future().get();
    }

protected:
    void run() override
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&server] {
            while (QTcpSocket *socket = server.nextPendingConnection())
                serve(socket);
        });
        m_port.set_value(server.serverPort());
        exec();
    }

private:
    static void serve(QTcpSocket *socket)
    {
        struct State
        {
            QByteArray buffer;
            qsizetype scanned = 0;
            bool inData = false;
        };
        auto state = std::make_shared<State>();
        socket->write("220 sink ready\r\n");
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QIODevice::readyRead, socket, [socket, state] {
            State &s = *state;
            s.buffer += socket->readAll();
            for (;;) {
                if (s.inData) {
                    // The end of data: a line that is a single period.
                    const qsizetype end = s.buffer.indexOf("\r\n.\r\n", std::max<qsizetype>(0, s.scanned - 4));
                    if (end < 0) {
                        s.scanned = s.buffer.size();
                        return;
                    }
                    s.buffer.remove(0, end + 5);
                    s.scanned = 0;
                    s.inData = false;
                    socket->write("250 queued\r\n");
                    continue;
                }
                const qsizetype end = s.buffer.indexOf("\r\n");
                if (end < 0)
                    return;
                const QByteArray command = s.buffer.left(end).toUpper();
                s.buffer.remove(0, end + 2);
                if (command == "DATA") {
                    s.inData = true;
                    // DATA's CR LF counts as the one before a first-line period.
                    s.buffer.prepend("\r\n");
                    s.scanned = 0;
                    socket->write("354 go ahead\r\n");
                } else if (command.startsWith("EHLO")) {
                    socket->write("250-sink\r\n250 PIPELINING\r\n");
                } else {
                    socket->write("250 ok\r\n");
                }
            }
        });
    }

    std::promise<quint16> m_port;
};

