#include "http_test_server.h"

#include <QTcpSocket>
#include <QTimer>

#include <stdexcept>

namespace rivavez::web::testing {

Answer Answer::ok(QByteArray body)
{
    Answer a;
    a.body = std::move(body);
    return a;
}

Answer Answer::withStatus(int code)
{
    Answer a;
    a.status = code;
    // Only 404, 410 and 500 get their standard reasons; any other code gets a generic one. The
    // body names the code.
    a.reason = code == 404 ? "Not Found" : code == 410 ? "Gone" : code == 500 ? "Internal Server Error" : "Status";
    a.body = "status " + QByteArray::number(code);
    return a;
}

Answer Answer::redirect(const QByteArray &location, int code)
{
    Answer a;
    a.status = code;
    a.reason = "Found";
    // The body stays empty, so the redirect is sent with Content-Length 0.
    a.headers.append({"Location", location});
    return a;
}

Answer Answer::silent()
{
    return inMode(Mode::Silent);
}

Answer Answer::inMode(Mode mode)
{
    Answer a;
    a.mode = mode;
    return a;
}

HttpTestServer::HttpTestServer()
{
    // Port 0 lets the system pick a free port, which port() reads back.
    if (!server_.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("the test server cannot listen on 127.0.0.1");
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
        // One newConnection signal can stand for several sockets, so the loop drains all of them.
        while (QTcpSocket *socket = server_.nextPendingConnection()) {
            ++accepted_;
            ++open_;
            // The socket is the context object, so these lambdas go away with it; deleteLater
            // defers the delete until the signal has returned.
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                --open_;
                socket->deleteLater();
            });
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                // Partial reads accumulate in a dynamic property on the socket, so headers split
                // over several packets still parse once complete.
                QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
                socket->setProperty("buffer", buffer);
                const qsizetype end = buffer.indexOf("\r\n\r\n");
                // Waits until the header block is complete, then answers once: bytes after the
                // first request on a connection are ignored.
                if (end < 0 || socket->property("answered").toBool())
                    return;
                socket->setProperty("answered", true);
                // Lines are split on LF; trimming removes the CR before the request line is split
                // on spaces.
                const QList<QByteArray> lines = buffer.left(end).split('\n');
                Request request;
                const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
                request.method = first.value(0);
                request.path = first.value(1);
                for (qsizetype i = 1; i < lines.size(); ++i) {
                    const qsizetype colon = lines[i].indexOf(':');
                    // Names are stored in lower case to match Request::header. A repeated header
                    // keeps its last value, and lines without a colon, or starting with one, are
                    // dropped.
                    if (colon > 0)
                        request.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
                }
                requests_.append(request);
                answer(socket, request);
            });
        }
    });
}

QString HttpTestServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

QString HttpTestServer::url(const QString &path) const
{
    return baseUrl() + path;
}

QList<Request> HttpTestServer::requestsFor(const QByteArray &path) const
{
    QList<Request> found;
    for (const Request &r : requests_)
        if (r.path == path)
            found.append(r);
    return found;
}

void HttpTestServer::answer(QTcpSocket *socket, const Request &request)
{
    // A request line with no path is treated as a request for the root.
    const QByteArray path = request.path.isEmpty() ? QByteArray("/") : request.path;
    const Answer answer = routes_.contains(path) ? routes_.value(path) : Answer::withStatus(404);
    // The socket stays open with nothing written, until the client gives up.
    if (answer.mode == Answer::Mode::Silent)
        return;
    if (answer.mode == Answer::Mode::EndlessHeaders || answer.mode == Answer::Mode::TrickleBody) {
        const bool headers = answer.mode == Answer::Mode::EndlessHeaders;
        socket->write(headers ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 200 OK\r\nContent-Length: 1000000000\r\n\r\n");
        auto *timer = new QTimer(socket);
        QObject::connect(timer, &QTimer::timeout, socket, [socket, headers] {
            // More is written only while under 64 KiB is queued, so a client that stops reading
            // does not make the queue grow without end.
            if (socket->bytesToWrite() < (1 << 16))
                socket->write(headers ? "X-Filler: " + QByteArray(1000, 'h') + "\r\n" : QByteArray(1000, 'b'));
        });
        // Fires every 5 ms. The timer is the socket's child, so it stops when the socket is
        // deleted.
        timer->start(5);
        return;
    }

    const bool stall = answer.mode == Answer::Mode::HeadersThenStall;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + answer.reason + "\r\n";
    // A stall announces 1000000 bytes but sends 64 and keeps the connection open, so the client
    // waits for the rest until it times out.
    out += "Content-Length: " + QByteArray::number(stall ? 1000000 : answer.body.size()) + "\r\n";
    if (!stall)
        out += "Connection: close\r\n";
    for (const auto &[name, value] : answer.headers)
        out += name + ": " + value + "\r\n";
    out += "\r\n";
    out += stall ? QByteArray(64, 'x') : answer.body;
    socket->write(out);
    // A complete answer is followed by closing the connection, as the Connection header announced.
    if (!stall)
        socket->disconnectFromHost();
}

// Opens a listener on a free port and closes it at once, so nothing listens there; another process
// may claim the port before a test uses it.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace rivavez::web::testing
