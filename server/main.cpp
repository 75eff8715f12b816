// tarvo-server: the local stand-in for the central server.
#include "demo/seed.h"
#include "domain/security.h"
#include "http/server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>

#include <csignal>
#include <cstdio>

using namespace tarvo::server;

namespace {

void print(const QString &text)
{
    std::fputs(text.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void printError(const QString &text)
{
    std::fputs(("tarvo-server: " + text).toUtf8().constData(), stderr);
    std::fputc('\n', stderr);
}

} // namespace

int main(int argc, char **argv)
{
    // The signals are taken by sigwait below; block them before any thread starts.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    QCoreApplication app(argc, argv); // Qt Sql loads its SQLite driver through the application
    QCoreApplication::setApplicationName(QStringLiteral("tarvo-server"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Tarvo Eğitmen yerel sunucusu"));
    parser.addHelpOption();
    const QCommandLineOption listen(QStringLiteral("listen"), QStringLiteral("Dinlenecek adres (host:port)."),
                                    QStringLiteral("host:port"), QStringLiteral("127.0.0.1:8080"));
    const QCommandLineOption db(QStringLiteral("db"), QStringLiteral("SQLite veritabanı dosyası."), QStringLiteral("path"));
    const QCommandLineOption demo(QStringLiteral("demo"), QStringLiteral("Boş veritabanına örnek veri ekler."));
    const QCommandLineOption demoPassword(QStringLiteral("demo-password"),
                                          QStringLiteral("Örnek hesapların şifresi (verilmezse rastgele üretilir)."),
                                          QStringLiteral("password"));
    const QCommandLineOption accessTtl(QStringLiteral("access-ttl"),
                                       QStringLiteral("Erişim jetonunun geçerlilik süresi (saniye)."),
                                       QStringLiteral("seconds"), QStringLiteral("900"));
    // Used by scripts/run: points the panel at this server through the panel's own preference.
    const QCommandLineOption panelUrl(QStringLiteral("panel-server-url"),
                                      QStringLiteral("Panelin sunucu adresi tercihini yazar ve çıkar."), QStringLiteral("url"));
    const QCommandLineOption panelOrg(QStringLiteral("panel-organization"), QStringLiteral("Panelin kurum adı (ayarlar)."),
                                      QStringLiteral("name"), QStringLiteral("Tarvo"));
    const QCommandLineOption panelApp(QStringLiteral("panel-application"), QStringLiteral("Panelin uygulama adı (ayarlar)."),
                                      QStringLiteral("name"), QStringLiteral("Tarvo Eğitmen"));
    parser.addOptions({listen, db, demo, demoPassword, accessTtl, panelUrl, panelOrg, panelApp});
    parser.process(app);

    if (parser.isSet(panelUrl)) {
        QSettings settings(parser.value(panelOrg), parser.value(panelApp));
        settings.setValue(QStringLiteral("server_url"), parser.value(panelUrl));
        settings.sync();
        if (settings.status() != QSettings::NoError) {
            printError(QStringLiteral("panel ayarı yazılamadı: %1").arg(settings.fileName()));
            return 1;
        }
        print(settings.fileName());
        return 0;
    }

    if (!parser.isSet(db)) {
        printError(QStringLiteral("--db PATH gerekli."));
        return 2;
    }
    const QString address = parser.value(listen);
    const qsizetype colon = address.lastIndexOf(QLatin1Char(':'));
    bool portOk = false;
    const int port = colon > 0 ? address.mid(colon + 1).toInt(&portOk) : 0;
    if (colon <= 0 || !portOk || port < 0 || port > 65535) {
        printError(QStringLiteral("--listen host:port biçiminde olmalı."));
        return 2;
    }
    QString host = address.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);

    ServerOptions options;
    options.dbPath = QFileInfo(parser.value(db)).absoluteFilePath();
    bool ttlOk = false;
    options.accessTtlSeconds = parser.value(accessTtl).toLongLong(&ttlOk);
    if (!ttlOk || options.accessTtlSeconds < 1) {
        printError(QStringLiteral("--access-ttl pozitif bir sayı olmalı."));
        return 2;
    }

    Server server(options);
    QString error;
    if (!server.openStore(&error)) {
        printError(QStringLiteral("veritabanı açılamadı: %1").arg(error));
        return 1;
    }
    if (parser.isSet(demo)) {
        if (isEmptyDatabase(server.store())) {
            const QString password =
                parser.isSet(demoPassword) ? parser.value(demoPassword) : randomPassword(12);
            const QList<DemoAccount> accounts = seedDemo(server.store(), password);
            print(QStringLiteral("Örnek veri oluşturuldu. Giriş bilgileri (şifre: %1):").arg(password));
            for (const DemoAccount &a : accounts)
                print(QStringLiteral("  %1  (%2)").arg(a.email, a.description));
        } else {
            print(QStringLiteral("Veritabanında veri var; örnek veri yeniden oluşturulmadı."));
        }
    }
    if (!server.start(host, port, &error)) {
        printError(error);
        return 1;
    }
    print(QStringLiteral("Dinleniyor: http://%1:%2").arg(host).arg(server.port()));

    int received = 0;
    sigwait(&signals, &received);
    server.stop();
    return 0;
}
