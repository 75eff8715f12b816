/*
 * Tests the shared widget helpers: run, toast, confirm, FutureView, isNarrow and CopyValue. Each
 * case shows a top-level QWidget, drives a helper, and reads the effect back through child widgets
 * found by object name, such as the "toast" label or the "confirmDialog" dialog. The asynchronous
 * helpers return QCoro tasks. A test either blocks on them with QCoro::waitFor, attaches a
 * callback with QCoro::connect, or polls with QTRY_ macros so the event loop runs between checks.
 * Gate lets a test release a coroutine's value at a chosen moment, and the FutureView ordering
 * checks rely on that.
 */
#include "core/api.h"
#include "core/context.h"
#include "core/errors.h"
#include "core/json.h"
#include "core/widgets.h"
#include "test_env.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>

#include <stdexcept>

using namespace tarvo;
using namespace std::chrono_literals;

namespace {

// Only a direct child named "toast" counts, so a toast owned by a nested page or dialog is not
// found here. Returns null when none is shown.
QLabel *shownToast(QWidget *window)
{
    return window->findChild<QLabel *>(QStringLiteral("toast"), Qt::FindDirectChildrenOnly);
}

// Hands out values (or failures) when the test says so.
class Gate : public QObject {
    Q_OBJECT
Q_SIGNALS:
    // Emitting this resumes the coroutine waiting on the gate with the given value.
    void opened(int value);
};

// Suspends until the gate emits opened, then returns the emitted value. Any negative value becomes
// an ApiException instead, so opened(-1) makes the task fail with "Sunucuya ulaşılamadı.", the
// text the error view is later expected to show.
QCoro::Task<int> waitFor(Gate *gate)
{
    const int value = co_await qCoro(gate, &Gate::opened);
    if (value < 0)
        throw ApiException(QStringLiteral("Sunucuya ulaşılamadı."));
    co_return value;
}

// Content factory for FutureView. It builds a fresh label with no parent that shows the value, for
// example 4 gives "4". The label is named "result" so tests can find it.
QWidget *label(int value)
{
    auto *l = new QLabel(QString::number(value));
    l->setObjectName(QStringLiteral("result"));
    return l;
}

} // namespace

class TestWidgets : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { test::prepareTestEnvironment(); }

    // kind picks one of four failures: a server ApiException, the "isActive" value rejected, a
    // std::runtime_error, and a thrown int. text is the error toast each one must produce.
    void runShowsAnyFailure_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("server error") << 0 << QStringLiteral("Öğrenci bulunamadı.");
        QTest::newRow("json accessor")
            << 1 << QStringLiteral("Beklenmeyen sunucu yanıtı: \"isActive\" alanı doğru/yanlış değeri olmalı.");
        QTest::newRow("runtime_error") << 2 << QStringLiteral("disk dolu");
        QTest::newRow("not an exception") << 3 << QStringLiteral("Beklenmeyen bir hata oluştu.");
    }
    // run must catch every one of these failures, give back an empty optional, and show an error
    // toast instead of the success text "Kaydedildi".
    void runShowsAnyFailure()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        QWidget window;
        window.resize(800, 600);
        window.show();
        const std::optional<int> result = QCoro::waitFor(run(
            &window,
            [kind]() -> QCoro::Task<int> {
                // Suspends first so the failure happens after run has started awaiting, not
                // synchronously inside the call.
                co_await QCoro::sleepFor(1ms);
                switch (kind) {
                case 0:
                    throw ApiException(QStringLiteral("Öğrenci bulunamadı."), 404);
                case 1:
                    (void)b(QJsonObject{{QStringLiteral("isActive"), QStringLiteral("evet")}}, QStringLiteral("isActive"));
                    co_return 0;
                case 2:
                    throw std::runtime_error("disk dolu");
                default:
                    // An int is not a std::exception, so this row reaches the catch-all path with
                    // the generic message.
                    throw 42;
                }
            },
            QStringLiteral("Kaydedildi")));
        QVERIFY(!result);
        QLabel *toast = shownToast(&window);
        QVERIFY(toast);
        // The "error" property is what tells a failure toast apart from a success toast.
        QVERIFY(toast->property("error").toBool());
        QCOMPARE(toast->text(), text);
    }

    void runSuccessAndLeftView()
    {
        QWidget window;
        window.show();
        auto seven = []() -> QCoro::Task<int> { co_return 7; };
        // run accepts an already created Task, as here, as well as a lambda returning one, as
        // below.
        const std::optional<int> ok = QCoro::waitFor(run(&window, seven(), QStringLiteral("Öğrenci silindi")));
        QCOMPARE(ok, std::optional<int>(7));
        QCOMPARE(shownToast(&window)->text(), QStringLiteral("Öğrenci silindi"));
        QVERIFY(!shownToast(&window)->property("error").toBool());
        // A void task still gives a result that tests true on success.
        QVERIFY(QCoro::waitFor(run(&window, []() -> QCoro::Task<> { co_return; })));

        // The view is gone before the action fails: no toast, no crash.
        auto *page = new QWidget(&window);
        // The 20 ms sleep keeps the action pending while the page is deleted on the next lines.
        auto task = run(page, []() -> QCoro::Task<int> {
            co_await QCoro::sleepFor(20ms);
            throw ApiException(QStringLiteral("Geç kalan hata"));
        });
        delete page;
        // The task still ends with no value. The window keeps the earlier success toast, which
        // shows the late failure was not redirected to the window.
        QVERIFY(!QCoro::waitFor(std::move(task)));
        QCOMPARE(shownToast(&window)->text(), QStringLiteral("Öğrenci silindi"));
    }

    void toastReplacesTheOneShown()
    {
        QWidget window;
        window.resize(1000, 700);
        window.show();
        toast(&window, QStringLiteral("Bir"));
        // The second toast must replace the first rather than add a second label.
        toast(&window, QStringLiteral("İki"), true);
        const QList<QLabel *> toasts = window.findChildren<QLabel *>(QStringLiteral("toast"));
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts[0]->text(), QStringLiteral("İki"));
        // For this 1000 by 700 window the toast is expected to be exactly 420 pixels wide.
        QCOMPARE(toasts[0]->width(), 420);
        toast(nullptr, QStringLiteral("Hiçbir yere")); // no window: nothing happens
    }

    // how picks the way the dialog ends. Only a click on OK gives true. Cancel, Escape, close and
    // deleting the asking page must all give false.
    void confirmAnswers_data()
    {
        QTest::addColumn<int>("how");
        QTest::addColumn<bool>("expected");
        QTest::newRow("confirmed") << 0 << true;
        QTest::newRow("cancel button") << 1 << false;
        QTest::newRow("escape") << 2 << false;
        QTest::newRow("closed") << 3 << false;
        QTest::newRow("page gone") << 4 << false; // the question goes with it, answered "no"
    }
    void confirmAnswers()
    {
        QFETCH(int, how);
        QFETCH(bool, expected);
        QWidget window;
        auto *page = new QWidget(&window);
        window.show();
        // No danger flag is passed, so this also checks the default: an OK button labelled "Sil"
        // with the danger property set.
        auto answer = confirm(page, QStringLiteral("Ali Veli ve tüm sınav sonuçları silinecek."),
                              QStringLiteral("Öğrenciyi sil"));
        auto *dialog = window.findChild<QDialog *>(QStringLiteral("confirmDialog"));
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->findChild<QPushButton *>(QStringLiteral("confirmOk"))->text(), QStringLiteral("Sil"));
        QVERIFY(dialog->findChild<QPushButton *>(QStringLiteral("confirmOk"))->property("danger").toBool());
        switch (how) {
        case 0:
            QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("confirmOk")), Qt::LeftButton);
            break;
        case 1:
            QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("confirmCancel")), Qt::LeftButton);
            break;
        case 2:
            QTest::keyClick(dialog, Qt::Key_Escape);
            break;
        case 3:
            dialog->close();
            break;
        default:
            // Deletes the widget that asked while its dialog is still open.
            delete page;
        }
        // Followed from the test's own event loop, where deferred deletes run as in the application.
        std::optional<bool> result;
        // The callback is attached only after the dialog has already ended, so the test relies on
        // the task keeping its answer until it is awaited. QTRY_VERIFY spins the loop until the
        // callback runs.
        QCoro::connect(std::move(answer), &window, [&](bool confirmed) { result = confirmed; });
        QTRY_VERIFY(result.has_value());
        QCOMPARE(*result, expected);
    }

    void confirmWithoutDanger()
    {
        QWidget window;
        window.show();
        // With danger false and custom text, the OK button must carry no danger property and no
        // style sheet of its own.
        auto answer = confirm(&window, QStringLiteral("Devam edilsin mi?"), QStringLiteral("Onay"), false,
                              QStringLiteral("Tamam"));
        auto *dialog = window.findChild<QDialog *>(QStringLiteral("confirmDialog"));
        auto *ok = dialog->findChild<QPushButton *>(QStringLiteral("confirmOk"));
        QCOMPARE(ok->text(), QStringLiteral("Tamam"));
        QVERIFY(!ok->property("danger").toBool());
        QVERIFY(ok->styleSheet().isEmpty());
        // reject ends the dialog as a cancel, so the awaited answer must be false.
        dialog->reject();
        QVERIFY(!QCoro::waitFor(std::move(answer)));
    }

    void futureViewKeepsOldContentWhileReloading()
    {
        int retries = 0;
        // The second argument is the retry action, and it counts its calls in retries.
        FutureView<int> view(&label, [&] { ++retries; });
        view.show();
        // Before any future is set, the view shows its loading state.
        QCOMPARE(view.state(), FutureViewBase::State::loading);

        Gate first;
        view.setFuture(waitFor(&first));
        Q_EMIT first.opened(1);
        // QTRY_ is used because the test does not assume the view updates during the emit itself.
        QTRY_COMPARE(view.state(), FutureViewBase::State::content);
        QCOMPARE(view.findChild<QLabel *>(QStringLiteral("result"))->text(), QStringLiteral("1"));

        // A reload: the first result stays on screen, no loading indicator in between.
        Gate second;
        view.setFuture(waitFor(&second));
        QCOMPARE(view.state(), FutureViewBase::State::content);
        QCOMPARE(qobject_cast<QLabel *>(view.content())->text(), QStringLiteral("1"));
        Q_EMIT second.opened(2);
        QTRY_COMPARE(qobject_cast<QLabel *>(view.content())->text(), QStringLiteral("2"));

        // Only the newest computation counts, whatever order the answers come in.
        Gate older, newer;
        view.setFuture(waitFor(&older));
        view.setFuture(waitFor(&newer));
        Q_EMIT newer.opened(4);
        QTRY_COMPARE(qobject_cast<QLabel *>(view.content())->text(), QStringLiteral("4"));
        // older was set first but answers last. After the 20 ms wait its 3 must still not replace
        // the 4, so a superseded future's result is dropped.
        Q_EMIT older.opened(3);
        QTest::qWait(20);
        QCOMPARE(qobject_cast<QLabel *>(view.content())->text(), QStringLiteral("4"));

        // A failure shows the error view with its text and the retry.
        Gate failing;
        view.setFuture(waitFor(&failing));
        // -1 makes waitFor throw, so this future fails.
        Q_EMIT failing.opened(-1);
        QTRY_COMPARE(view.state(), FutureViewBase::State::error);
        auto *error = view.findChild<ErrorView *>();
        QVERIFY(error);
        QCOMPARE(error->error(), QStringLiteral("Sunucuya ulaşılamadı."));
        QTest::mouseClick(error->findChild<QPushButton *>(QStringLiteral("retry")), Qt::LeftButton);
        // The retry callback has already run when mouseClick returns, so no waiting is needed.
        QCOMPARE(retries, 1);
    }

    void futureViewTreatsNoneAsPending()
    {
        // The factory dereferences its argument, so this case relies on an empty optional never
        // being treated as content.
        FutureView<std::optional<int>> view([](const std::optional<int> &v) { return label(*v); });
        view.setFuture([]() -> QCoro::Task<std::optional<int>> { co_return std::nullopt; }());
        // A finished task that yields nullopt leaves the view in loading rather than content.
        QCOMPARE(view.state(), FutureViewBase::State::loading);
    }

    void narrowBreakpoint()
    {
        QWidget window;
        QWidget *child = new QWidget(&window);
        window.resize(720, 500);
        // The child's own size never changes, so the answer follows the window: 720 wide is not
        // narrow, 719 is.
        QVERIFY(!isNarrow(child));
        window.resize(719, 500);
        QVERIFY(isNarrow(child));
    }

    void copyValue()
    {
        Platform::Fakes fakes;
        // Platform::fakes routes platform calls such as clipboard writes into fakes, where the
        // test reads them back.
        AppContext app(Platform::fakes(&fakes), QStringLiteral("http://127.0.0.1:9"));
        QWidget window;
        // An empty value shows a dash and gets no copy button at all.
        auto *empty = new CopyValue(app, QString(), &window);
        QVERIFY(!empty->findChild<QToolButton *>());
        QCOMPARE(empty->findChild<QLabel *>()->text(), QStringLiteral("—"));
        auto *phone = new CopyValue(app, QStringLiteral("5321234567"), &window);
        window.show();
        QTest::mouseClick(phone->findChild<QToolButton *>(QStringLiteral("copyButton")), Qt::LeftButton);
        // One click copies the raw value exactly once, and the confirmation toast goes to the
        // top-level window.
        QCOMPARE(fakes.clipboard->texts, QStringList{QStringLiteral("5321234567")});
        QCOMPARE(shownToast(&window)->text(), QStringLiteral("Kopyalandı"));
    }
};

// QTEST_MAIN creates the QApplication that the widgets need and runs every private slot as a test.
QTEST_MAIN(TestWidgets)
#include "tst_widgets.moc"
