// A small HTTP/1.1 server on 127.0.0.1 for the web tests: it answers each path with the answer
// given to it, records every request it received, and can also accept a connection and never
// answer. One request per connection ("Connection: close").
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QTcpServer>

namespace rivavez::web::testing {

struct Answer {
    enum class Mode {
        Complete,        // status line, headers, body, then close
        Silent,          // accept and never write a byte
        HeadersThenStall, // headers announcing a long body, a few bytes of it, then nothing
        EndlessHeaders,   // a status line, then a header line every few milliseconds, for ever
        TrickleBody       // headers announcing a huge body, then a little of it every few milliseconds
    };
    int status = 200;
    QByteArray reason = "OK";
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    Mode mode = Mode::Complete;

    static Answer ok(QByteArray body = {});
    static Answer withStatus(int code);
    static Answer redirect(const QByteArray &location, int code = 302);
    static Answer silent();
    // An answer of one of the modes that send no chosen status or body.
    static Answer inMode(Mode mode);
};

struct Request {
    QByteArray method;
    QByteArray path;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
};

class HttpTestServer {
public:
    HttpTestServer();

    quint16 port() const { return server_.serverPort(); }
    QString baseUrl() const;                 // http://127.0.0.1:<port>
    QString url(const QString &path) const;  // baseUrl() + path

    // Unrouted paths answer 404.
    void route(const QByteArray &path, Answer answer) { routes_[path] = std::move(answer); }

    const QList<Request> &requests() const { return requests_; }
    QList<Request> requestsFor(const QByteArray &path) const;
    int accepted() const { return accepted_; }
    // Connections accepted and not yet closed by either side.
    int openConnections() const { return open_; }

private:
    void answer(class QTcpSocket *socket, const Request &request);

    QTcpServer server_;
    QHash<QByteArray, Answer> routes_;
    QList<Request> requests_;
    int accepted_ = 0;
    int open_ = 0;
};

// A port on 127.0.0.1 where nothing listens (it was free a moment ago).
quint16 closedPort();

} // namespace rivavez::web::testing
