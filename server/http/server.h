#pragma once

#include "http/context.h"

#include <QString>

#include <memory>
#include <thread>

namespace tarvo::server {

// The HTTP server: routes with the auth/tenant/role guard in front, on cpp-httplib's thread pool.
class Server
{
public:
    explicit Server(ServerOptions options);
    ~Server();
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    // Opens the database on the calling thread (schema included); false with a message on failure.
    bool openStore(QString *error);
    Store &store() { return *m_store; }

    // Binds host:port (port 0 picks a free one) and serves on a background thread.
    bool start(const QString &host, int port, QString *error);
    int port() const { return m_port; }
    void stop();

private:
    class Impl;
    ServerOptions m_options;
    std::unique_ptr<Store> m_store;
    std::unique_ptr<Impl> m_impl;
    std::thread m_thread;
    int m_port = 0;
};

} // namespace tarvo::server
