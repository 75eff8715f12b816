#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// The real tarvo-server (TARVO_SERVER_BIN) on 127.0.0.1 with a port of its own choosing and a
// temporary demo database, for end-to-end tests. Stopped (SIGTERM) when the object goes away.
namespace tarvo::test {

class ServerProcess {
public:
    // The demo accounts, all with this password.
    static inline const QString kOwner = QStringLiteral("sahip@demo.tarvo.local");
    static inline const QString kAdmin = QStringLiteral("yonetici@demo.tarvo.local");
    static inline const QString kTeacher = QStringLiteral("ogretmen@demo.tarvo.local");

    explicit ServerProcess(QString demoPassword = QStringLiteral("deneme-sifre-1"));
    ~ServerProcess();
    ServerProcess(const ServerProcess &) = delete;
    ServerProcess &operator=(const ServerProcess &) = delete;

    // Starts the server and waits until it listens; false (with error()) when it did not come up.
    bool start();
    QString baseUrl() const { return m_baseUrl; }
    QString password() const { return m_password; }
    QString error() const { return m_error; }
    QString output() const { return m_output; }

private:
    QString m_password;
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    QString m_baseUrl;
    QString m_error;
    QString m_output;
};

} // namespace tarvo::test
