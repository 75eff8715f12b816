// Api.get round trip against a raw QNetworkAccessManager GET, on loopback, side by side.
//   build/dev/bench/bench_api [iterations]
// Prints minimum, median and 90th percentile of each, and the ratios. On a busy machine the
// minima are the steadier figure (scheduling noise only ever adds).
#include "core/api.h"
#include "core/context.h"
#include "core/session.h"

#include "await.h"
#include "loopback_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <QCoro/QCoroNetworkReply>

#include <algorithm>
#include <cstdio>

using namespace tarvo;

namespace {

// Takes the samples by value so the sort leaves the caller's order alone, then picks the element
// at floor(p * (n - 1)) with no interpolation: with 2000 samples, p = 0.9 gives index
// size_t(1799.1) = 1799, and p = 0 gives the minimum; main always passes at least ten samples.
double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.at(size_t(p * double(v.size() - 1)));
}

// Each outer iteration adds exactly one Api sample and one raw sample, so both vectors grow by
// iterations; times are nanoseconds divided by 1000, i.e. microseconds.
QCoro::Task<> measure(AppContext &ctx, QNetworkAccessManager &nam, const QString &base, int iterations,
                      std::vector<double> &apiUs, std::vector<double> &rawUs)
{
    const QUrl url(base + QStringLiteral("/students?page=1"));
    const QString path = QStringLiteral("/students");
    const Query query{{QStringLiteral("page"), 1}};
    QElapsedTimer timer;
    for (int k = 0; k < iterations; ++k) {
        // Alternate which goes first so neither profits from a warmer cache.
        for (int turn = 0; turn < 2; ++turn) {
            // Even k runs the Api first and the raw GET second; odd k swaps them: k = 1 gives (1 +
            // 0) % 2 = 1, raw first, then (1 + 1) % 2 = 0, Api.
            if ((k + turn) % 2 == 0) {
                timer.start();
                // Path and query match url, so both sides hit the same loopback route and receive
                // the same body.
                const QJsonValue v = co_await ctx.api().get(path, query);
                apiUs.push_back(double(timer.nsecsElapsed()) / 1000.0);
                Q_UNUSED(v);
            } else {
                timer.start();
                QNetworkRequest request(url);
                // Carries the same access token that main saved into the context, so both requests
                // send an Authorization header.
                request.setRawHeader("Authorization", "Bearer token");
                QNetworkReply *reply = nam.get(request);
                co_await qCoro(reply).waitForFinished();
                const QByteArray body = reply->readAll();
                reply->deleteLater();
                rawUs.push_back(double(timer.nsecsElapsed()) / 1000.0);
                Q_UNUSED(body);
            }
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Without an argument it runs 2000 iterations; any argument is raised to at least 10, and a
    // non-numeric one gives atoi 0 and so 10.
    const int iterations = argc > 1 ? std::max(10, atoi(argv[1])) : 2000;

    tarvo::test::LoopbackServer server;
    QJsonArray items;
    for (int k = 0; k < 25; ++k)
        items.append(QJsonObject{{"id", QString::number(k)}, {"firstName", "Ayşe"}, {"lastName", "Yılmaz"}, {"no", k}});
    // The server answers every GET /students with this fixed 25-row page, whatever the query.
    server.onJson("GET", "/students", QJsonObject{{"items", items}, {"total", 25}, {"page", 1}, {"pageSize", 25}});

    Platform::Fakes fakes;
    AppContext ctx(Platform::fakes(&fakes), server.baseUrl());
    // A saved token lets the Api attach authorization the way it does for a signed-in user.
    tarvo::test::await(ctx.tokens().save(QStringLiteral("token"), QStringLiteral("refresh")));
    QNetworkAccessManager nam;

    std::vector<double> apiUs, rawUs, warmA, warmR;
    // The warm-up samples go into warmA and warmR and are never printed.
    tarvo::test::await(measure(ctx, nam, server.baseUrl(), 100, warmA, warmR)); // connections and caches
    // 250 iterations, for example, run as slices of 100, 100 and 50.
    for (int done = 0; done < iterations; done += 100) // in slices: the await helper gives up after 30 s
        tarvo::test::await(measure(ctx, nam, server.baseUrl(), std::min(100, iterations - done), apiUs, rawUs));

    const double apiMedian = percentile(apiUs, 0.5);
    const double rawMedian = percentile(rawUs, 0.5);
    std::printf("iterations: %d each (25-row JSON page, keep-alive, 127.0.0.1)\n", iterations);
    std::printf("raw QNetworkAccessManager GET: min %7.1f us   median %7.1f us   p90 %7.1f us\n", percentile(rawUs, 0),
                rawMedian, percentile(rawUs, 0.9));
    std::printf("Api.get (hooks + JSON decode): min %7.1f us   median %7.1f us   p90 %7.1f us\n", percentile(apiUs, 0),
                apiMedian, percentile(apiUs, 0.9));
    // A ratio above 1 is the Api's overhead over the bare request.
    std::printf("ratio Api/raw: medians %.3f   minima %.3f\n", apiMedian / rawMedian,
                percentile(apiUs, 0) / percentile(rawUs, 0));
    return 0;
}
