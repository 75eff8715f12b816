#include "core/api.h"
#include "core/catalog.h"
#include "core/context.h"
#include "core/session.h"
#include "loopback_server.h"
#include "test_env.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <QCoro/QCoroTask>

using namespace tarvo;
using test::RecordedRequest;
using test::ScriptedResponse;

namespace {

// Answers every list with one entry named after the institution that asked.
ScriptedResponse perInstitution(const RecordedRequest &request)
{
    const QString institution = QString::fromUtf8(request.header("X-Institution-Id"));
    const QString name = request.path + QLatin1Char(' ') + institution;
    return ScriptedResponse::json(QJsonArray{QJsonObject{{"id", "x"}, {"name", name}}});
}

struct SignedIn {
    test::LoopbackServer server;
    std::unique_ptr<AppContext> ctx;

    SignedIn()
    {
        server.onJson("POST", "/auth/login", QJsonObject{{"accessToken", "a"}, {"refreshToken", "r"}});
        server.onJson("GET", "/auth/me",
                      QJsonObject{{"id", "u1"},
                                  {"firstName", "Ali"},
                                  {"institutions", QJsonArray{QJsonObject{{"id", "i1"}, {"name", "Bir"}},
                                                              QJsonObject{{"id", "i2"}, {"name", "İki"}}}}});
        for (const char *path : {"/grades", "/terms", "/exam-types", "/publishers", "/sections"})
            server.on("GET", path, perInstitution);
        ctx = std::make_unique<AppContext>(Platform::fakes(), server.baseUrl());
        QCoro::waitFor(ctx->session().login("a@b.c", "secret1"));
    }
    Catalogs &catalogs() { return ctx->catalogs(); }
};

// The failure text of an awaited value, nothing when it succeeds (QCoro::waitFor itself would
// never return from a task that throws).
template <typename T> std::optional<QString> failureOf(QCoro::Task<T> task)
{
    std::optional<QString> failure;
    QCoro::waitFor([](QCoro::Task<T> task, std::optional<QString> &failure) -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (const ApiException &e) {
            failure = e.message();
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
    }(std::move(task), failure));
    return failure;
}

template <typename T> void waitFinished(AsyncValue<T> &value)
{
    if (value.state() == AsyncValueBase::State::pending) {
        QSignalSpy spy(&value, &AsyncValueBase::changed);
        QVERIFY(spy.wait());
    }
}

} // namespace

class TestCatalog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { test::prepareTestEnvironment(); }

    void currentTerm_data()
    {
        QTest::addColumn<QJsonArray>("terms");
        QTest::addColumn<QString>("expected"); // empty: none
        const QJsonObject a{{"id", "a"}, {"name", "2023"}};
        const QJsonObject b{{"id", "b"}, {"name", "2024"}, {"isCurrent", true}};
        QTest::newRow("marked") << QJsonArray{a, b} << "b";
        QTest::newRow("none marked, first") << QJsonArray{a, QJsonObject{{"id", "c"}}} << "a";
        QTest::newRow("no terms") << QJsonArray{} << "";
    }
    void currentTerm()
    {
        QFETCH(QJsonArray, terms);
        QFETCH(QString, expected);
        test::LoopbackServer server;
        server.onJson("GET", "/terms", terms);
        AppContext ctx(Platform::fakes(), server.baseUrl());
        const std::optional<Term> term = QCoro::waitFor(ctx.catalogs().currentTermProvider().get());
        QCOMPARE(term.has_value(), !expected.isEmpty());
        if (term)
            QCOMPARE(term->id, expected);
        QCOMPARE(ctx.catalogs().currentTermProvider().state(), AsyncValueBase::State::finished);
    }

    void records()
    {
        test::LoopbackServer server;
        server.onJson("GET", "/exam-types",
                      QJsonArray{QJsonObject{{"id", "t1"}, {"name", "TYT"}, {"code", "TYT"}},
                                 QJsonObject{{"id", "t2"}, {"name", "LGS"}}});
        server.onJson("GET", "/grades", QJsonArray{QJsonObject{{"id", "g1"}, {"name", "9. Sınıf"}, {"studentCount", 31}},
                                                   QJsonObject{{"id", "g2"}}});
        AppContext ctx(Platform::fakes(), server.baseUrl());
        const QList<Option> types = QCoro::waitFor(ctx.catalogs().examTypesProvider().get());
        QCOMPARE(types.size(), 2);
        QCOMPARE(types.at(0).code, std::optional<QString>("TYT"));
        QCOMPARE(types.at(1).code, std::nullopt); // absent, not empty
        const QList<Grade> grades = QCoro::waitFor(ctx.catalogs().gradesProvider().get());
        QCOMPARE(grades, (QList<Grade>{{"g1", "9. Sınıf", 31}, {"g2", "", 0}}));
    }

    void cachedAndFailing()
    {
        test::LoopbackServer server;
        server.on("GET", "/publishers", ScriptedResponse::message(500, "Sunucu hatası"));
        AppContext ctx(Platform::fakes(), server.baseUrl());
        auto &publishers = ctx.catalogs().publishersProvider();
        QCOMPARE(failureOf(publishers.get()), std::optional<QString>("Sunucu hatası"));
        QCOMPARE(publishers.state(), AsyncValueBase::State::failed);
        QCOMPARE(publishers.errorText(), QStringLiteral("Sunucu hatası"));
        // A failure stays until the catalog is invalidated.
        QCOMPARE(failureOf(publishers.get()), std::optional<QString>("Sunucu hatası"));
        QCOMPARE(server.count("GET", "/publishers"), 1);

        server.onJson("GET", "/publishers", QJsonArray{QJsonObject{{"id", "p1"}, {"name", "Yayın"}}});
        publishers.invalidate();
        QCOMPARE(publishers.state(), AsyncValueBase::State::pending);
        QCOMPARE(QCoro::waitFor(publishers.get()).size(), 1);
        QCOMPARE(QCoro::waitFor(publishers.get()).size(), 1);
        QCOMPARE(server.count("GET", "/publishers"), 2);
    }

    void sectionsPerTerm()
    {
        SignedIn s;
        Catalogs &c = s.catalogs();
        QCoro::waitFor(c.sectionsProvider(std::nullopt).get());
        QCoro::waitFor(c.sectionsProvider(QString()).get());
        QCoro::waitFor(c.sectionsProvider(QStringLiteral("t1")).get());
        QCoro::waitFor(c.sectionsProvider(QStringLiteral("t1")).get());
        QCoro::waitFor(c.sectionsProvider(std::nullopt).get());
        QVERIFY(&c.sectionsProvider(std::nullopt) != &c.sectionsProvider(QString()));
        const QList<RecordedRequest> requests = s.server.requests("GET", "/sections");
        QCOMPARE(requests.size(), 3); // absent and empty are kept apart, each fetched once
        QVERIFY(requests.at(0).query.isEmpty());
        QVERIFY(requests.at(1).query.isEmpty());
        QCOMPARE(requests.at(2).query, (QMap<QString, QString>{{"termId", "t1"}}));
    }

    void institutionSwitch()
    {
        SignedIn s;
        Catalogs &c = s.catalogs();
        auto &grades = c.gradesProvider();
        auto &publishers = c.publishersProvider();
        auto &sections = c.sectionsProvider(QStringLiteral("t1"));
        QCOMPARE(QCoro::waitFor(grades.get()).first().name, QStringLiteral("/grades i1"));
        QCoro::waitFor(publishers.get());
        QCoro::waitFor(sections.get());
        QCOMPARE(QCoro::waitFor(c.currentTermProvider().get())->name, QStringLiteral("/terms i1"));

        // A page watches grades, sections and the current term; nobody watches publishers.
        QObject page;
        QSignalSpy gradesChanged(&grades, &AsyncValueBase::changed);
        connect(&sections, &AsyncValueBase::changed, &page, [] {});
        QSignalSpy currentChanged(&c.currentTermProvider(), &AsyncValueBase::changed);

        // A new profile is not a new institution.
        QCoro::waitFor(s.ctx->session().refreshMe());
        QCOMPARE(gradesChanged.count(), 0);
        QCOMPARE(s.server.count("GET", "/grades"), 1);

        QCoro::waitFor(s.ctx->session().switchInstitution(QStringLiteral("i2")));
        QCOMPARE(grades.state(), AsyncValueBase::State::pending);
        waitFinished(grades);
        QCOMPARE(grades.value()->first().name, QStringLiteral("/grades i2"));
        waitFinished(sections);
        QCOMPARE(sections.value()->first().value("name").toString(), QStringLiteral("/sections i2"));
        waitFinished(c.currentTermProvider());
        QCOMPARE(c.currentTermProvider().value().value()->name, QStringLiteral("/terms i2"));
        QCOMPARE(s.server.requests("GET", "/sections").last().query.value("termId"), QStringLiteral("t1"));

        // The unwatched list is fetched again only when read.
        QCOMPARE(s.server.count("GET", "/publishers"), 1);
        QCOMPARE(QCoro::waitFor(publishers.get()).first().name, QStringLiteral("/publishers i2"));
        QCOMPARE(s.server.count("GET", "/publishers"), 2);
    }
};

QTEST_MAIN(TestCatalog)
#include "tst_catalog.moc"
