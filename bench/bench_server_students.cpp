// GET /students over 50,000 students: p50, p99 and requests per second, measured from a second
// process on loopback at a fixed arrival rate (open loop: latency counts from the planned start).
//
//   build/dev/bench/bench_server_students [--students 50000] [--rate 200] [--seconds 10]
//
// The program seeds a temporary database, starts the server in-process on 127.0.0.1, then runs
// itself again as the load generator (--load) and prints the figures.
#include "demo/seed.h"
#include "domain/security.h"
#include "http/server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

using namespace tarvo::server;
using Clock = std::chrono::steady_clock;

namespace {

// Latencies are in milliseconds; rps is the throughput actually reached, which can fall below the
// planned rate.
struct Figures
{
    double p50 = 0, p99 = 0, max = 0, rps = 0;
    int failed = 0, count = 0;
};

// Open loop: request i is planned at start + i * interval, and eight threads claim indices in
// turn; latency runs from the planned time, so queueing behind a slow reply counts. Rate 200 for
// 10 seconds gives 2000 requests, 5 ms apart.
Figures runLoad(int port, const std::string &token, const std::vector<std::string> &paths, int rate, int seconds)
{
    const int total = rate * seconds;
    const auto interval = std::chrono::nanoseconds(1'000'000'000LL / rate);
    std::vector<double> latencies(size_t(total), 0.0);
    std::atomic<int> next{0};
    std::atomic<int> failed{0};
    // Starting 50 ms ahead gives the threads time to come up before the first planned request.
    const auto start = Clock::now() + std::chrono::milliseconds(50);
    auto worker = [&] {
        // Each thread keeps its own keep-alive connection, so eight connections carry the load.
        httplib::Client client("127.0.0.1", port);
        client.set_keep_alive(true);
        client.set_tcp_nodelay(true);
        const httplib::Headers headers{{"Authorization", "Bearer " + token}, {"X-Institution-Id", "1"}};
        // next++ is atomic, so each index goes to exactly one thread, which writes only its own
        // latencies slot and needs no lock.
        for (int i = next++; i < total; i = next++) {
            const auto planned = start + interval * i;
            // A thread that is already late returns at once, and the lateness shows in the
            // latency.
            std::this_thread::sleep_until(planned);
            auto res = client.Get(paths[size_t(i) % paths.size()], headers);
            const auto done = Clock::now();
            // No response or any status other than 200 counts as failed; its latency is still
            // recorded.
            if (!res || res->status != 200)
                ++failed;
            latencies[size_t(i)] = std::chrono::duration<double, std::milli>(done - planned).count();
        }
    };
    std::vector<std::thread> threads;
    for (int k = 0; k < 8; ++k)
        threads.emplace_back(worker);
    for (auto &t : threads)
        t.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    std::sort(latencies.begin(), latencies.end());
    Figures f;
    f.count = total;
    f.failed = failed;
    // With 2000 samples p50 is index 1000 and p99 index 1980; the min keeps p99 inside the vector.
    f.p50 = latencies[size_t(total * 0.50)];
    f.p99 = latencies[std::min(size_t(total - 1), size_t(total * 0.99))];
    f.max = latencies.back();
    // elapsed includes the 50 ms lead before the first request.
    f.rps = total / elapsed;
    return f;
}

// Positional arguments in the order main passes them: port, token, rate, seconds.
int loadMain(const QStringList &args)
{
    const int port = args.value(0).toInt();
    const std::string token = args.value(1).toStdString();
    const int rate = args.value(2).toInt();
    const int seconds = args.value(3).toInt();
    // A fixed seed gives the same path lists on every run, so runs can be compared.
    std::mt19937 rng(7);
    std::vector<std::string> plain, search;
    for (int k = 0; k < 500; ++k)
        plain.push_back("/students?page=" + std::to_string(1 + rng() % 40) + "&pageSize=25");
    const char *terms[] = {"ayşe", "YILMAZ", "işık", "zeynep k", "mehmet", "öz", "çelik", "5", "1234", "İrem", "Ilgaz"};
    for (int k = 0; k < 500; ++k) {
        // Terms are percent-encoded from UTF-8 so the Turkish letters reach the server intact in
        // the query.
        const std::string q = QUrl::toPercentEncoding(QString::fromUtf8(terms[rng() % std::size(terms)])).toStdString();
        search.push_back("/students?q=" + q + "&page=1&pageSize=25");
    }
    // One second of plain requests warms connections and caches; its figures are dropped.
    runLoad(port, token, plain, rate, 1); // warm-up
    for (const auto &[name, paths] : {std::pair{"without q", plain}, std::pair{"with q", search}}) {
        const Figures f = runLoad(port, token, paths, rate, seconds);
        std::printf("%-10s requests=%d failed=%d p50=%.2f ms p99=%.2f ms max=%.2f ms achieved=%.1f req/s\n", name,
                    f.count, f.failed, f.p50, f.p99, f.max, f.rps);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The child process takes this branch and never opens a database.
    if (args.size() >= 2 && args.at(1) == QLatin1String("--load"))
        return loadMain(args.mid(2));

    QCommandLineParser parser;
    const QCommandLineOption students(QStringLiteral("students"), QStringLiteral("students"), QStringLiteral("n"),
                                      QStringLiteral("50000"));
    const QCommandLineOption rate(QStringLiteral("rate"), QStringLiteral("requests per second"), QStringLiteral("n"),
                                  QStringLiteral("200"));
    const QCommandLineOption seconds(QStringLiteral("seconds"), QStringLiteral("seconds per case"), QStringLiteral("n"),
                                     QStringLiteral("10"));
    const QCommandLineOption keep(QStringLiteral("db"), QStringLiteral("database file to create and keep"), QStringLiteral("path"));
    parser.addOptions({students, rate, seconds, keep});
    parser.process(app);

    QTemporaryDir dir;
    ServerOptions options;
    // Without --db the file lives in the temporary directory and is removed with it when main
    // returns.
    options.dbPath = parser.isSet(keep) ? parser.value(keep) : dir.filePath(QStringLiteral("bench.db"));
    Server server(options);
    QString error;
    if (!server.openStore(&error)) {
        std::fprintf(stderr, "store: %s\n", qPrintable(error));
        return 1;
    }
    QElapsedTimer seedTimer;
    seedTimer.start();
    // Seeding happens only into an empty database, so a reused --db file keeps its students and
    // --students is then ignored.
    if (isEmptyDatabase(server.store())) {
        seedDemo(server.store(), randomPassword(16), 0);
        addGeneratedStudents(server.store(), 1, parser.value(students).toInt(), 99);
    }
    QSqlQuery count = server.store().exec(QStringLiteral("SELECT COUNT(*) FROM students WHERE institution_id = 1"));
    std::printf("%lld students (prepared in %.1f s)\n", scalar(count).toLongLong(), seedTimer.elapsed() / 1000.0);
    // finish releases the open query before the write below.
    count.finish();
    // An access token for the first owner, minted directly: the load measures the list, not sign-in.
    const QString token = randomToken();
    // Only the token's hash is stored; the plain token goes to the child, and it expires an hour
    // later.
    server.store().write([&] {
        server.store().exec(QStringLiteral("INSERT INTO tokens(hash, user_id, kind, expires_at) VALUES (?, 1, 'access', ?)"),
                            {tokenHash(token), QDateTime::currentSecsSinceEpoch() + 3600});
    });
    // Port 0 lets the system choose a free port, read back through server.port() for the child.
    if (!server.start(QStringLiteral("127.0.0.1"), 0, &error)) {
        std::fprintf(stderr, "start: %s\n", qPrintable(error));
        return 1;
    }

    QProcess load;
    // The child's printed figures appear directly on this process's output.
    load.setProcessChannelMode(QProcess::ForwardedChannels);
    load.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("--load"), QString::number(server.port()), token, parser.value(rate), parser.value(seconds)});
    // -1 waits without a timeout for the whole load run.
    load.waitForFinished(-1);
    server.stop();
    // The benchmark's exit status is the load generator's.
    return load.exitCode();
}
