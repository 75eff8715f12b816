#include "server_process.h"

#include "test_env.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

#include <csignal>
#include <sys/prctl.h>

namespace tarvo::test {

ServerProcess::ServerProcess(QString demoPassword)
    : m_password(std::move(demoPassword))
{
}

ServerProcess::~ServerProcess()
{
    // Sends SIGTERM and waits 10 s, then kills the process if it is still running.
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(10000))
            m_process->kill();
        m_process->waitForFinished(5000);
    }
}

bool ServerProcess::start()
{
    const QString binary = serverBinary();
    if (binary.isEmpty()) {
        m_error = QStringLiteral("TARVO_SERVER_BIN is not set");
        return false;
    }
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    m_process = std::make_unique<QProcess>();
    // Only stdout is searched for the address; stderr is read only for the failure message.
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    // A test that crashes never reaches the destructor: the server must not outlive it.
    m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // Port 0 lets the operating system choose a free port, which the output then reports.
    m_process->start(binary, {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--db"),
                              m_dir.filePath(QStringLiteral("tarvo.sqlite")), QStringLiteral("--demo"),
                              QStringLiteral("--demo-password"), m_password});
    if (!m_process->waitForStarted(10000)) {
        m_error = m_process->errorString();
        return false;
    }
    // The server prints its address once it listens.
    static const QRegularExpression listening(QStringLiteral("Dinleniyor: (http://127\\.0\\.0\\.1:\\d+)"));
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        // Each wait uses the remaining time and at least 1 ms; if no data came and the process has
        // exited, waiting stops.
        if (!m_process->waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())))) {
            if (m_process->state() == QProcess::NotRunning)
                break;
            continue;
        }
        // The output is accumulated because the address line may arrive over several reads.
        m_output += QString::fromUtf8(m_process->readAllStandardOutput());
        const QRegularExpressionMatch match = listening.match(m_output);
        if (match.hasMatch()) {
            m_baseUrl = match.captured(1);
            return true;
        }
    }
    m_error = QStringLiteral("server did not start: %1 %2")
                  .arg(m_output, QString::fromUtf8(m_process->readAllStandardError()));
    return false;
}

} // namespace tarvo::test
