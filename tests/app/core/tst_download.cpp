#include "core/context.h"
#include "core/download/download.h"
#include "core/download/download_io.h"
#include "core/platform.h"
#include "await.h"
#include "loopback_server.h"
#include "test_env.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QLabel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace tarvo;

namespace {

QLabel *shownToast(QWidget *window)
{
    return window->findChild<QLabel *>(QStringLiteral("toast"), Qt::FindDirectChildrenOnly);
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QCoro::waitFor does not hand exceptions on: catch them inside a coroutine.
QCoro::Task<QString> failureOf(QCoro::Task<QString> task)
{
    try {
        co_await std::move(task);
    } catch (const UserError &e) {
        co_return e.message();
    }
    co_return QString();
}

} // namespace

class TestDownload : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_home;

private Q_SLOTS:
    void initTestCase()
    {
        // The downloads folder lives under HOME: keep the real one out of reach.
        QVERIFY(m_home.isValid());
        qputenv("HOME", QFile::encodeName(m_home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.path() + QStringLiteral("/.config")));
        test::prepareTestEnvironment();
        QVERIFY2(downloadsFolder().startsWith(m_home.path()), qPrintable(downloadsFolder()));
    }

    void repeatedNamesAreNumbered_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("saved");
        QTest::newRow("with extension") << QStringLiteral("Ogrenciler.xlsx")
                                        << QStringList{"Ogrenciler.xlsx", "Ogrenciler (1).xlsx", "Ogrenciler (2).xlsx"};
        QTest::newRow("only dot is the first character")
            << QStringLiteral(".ayarlar") << QStringList{".ayarlar", ".ayarlar (1)", ".ayarlar (2)"};
        QTest::newRow("no dot") << QStringLiteral("karne") << QStringList{"karne", "karne (1)", "karne (2)"};
        QTest::newRow("last dot splits") << QStringLiteral("rapor.2025.pdf")
                                         << QStringList{"rapor.2025.pdf", "rapor.2025 (1).pdf", "rapor.2025 (2).pdf"};
        QTest::newRow("forbidden characters") << QStringLiteral("a/b\\c:d*e?f\"g<h>i|j.txt")
                                              << QStringList{"a_b_c_d_e_f_g_h_i_j.txt", "a_b_c_d_e_f_g_h_i_j (1).txt",
                                                             "a_b_c_d_e_f_g_h_i_j (2).txt"};
    }
    void repeatedNamesAreNumbered()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, saved);
        QTemporaryDir folder;
        RecordingUrlLauncher launcher;
        for (int n = 0; n < 3; ++n) {
            const QByteArray bytes = "içerik " + QByteArray::number(n);
            const QString path = QCoro::waitFor(saveAndOpen(launcher, bytes, name, folder.path()));
            QCOMPARE(path, QDir::toNativeSeparators(folder.filePath(saved[n])));
            QCOMPARE(readAll(path), bytes);
        }
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
    }

    void onlyExpectedDocumentsAreOpened_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("opened");
        QTest::newRow("xlsx") << QStringLiteral("Ogrenciler.xlsx") << true;
        QTest::newRow("pdf, upper case") << QStringLiteral("KARNE.PDF") << true;
        QTest::newRow("csv") << QStringLiteral("liste.csv") << true;
        QTest::newRow("txt") << QStringLiteral("optik.txt") << true;
        QTest::newRow("dat") << QStringLiteral("optik.dat") << true;
        QTest::newRow("exe") << QStringLiteral("karne.pdf.exe") << false;
        QTest::newRow("shell script") << QStringLiteral("kur.sh") << false;
        QTest::newRow("desktop entry") << QStringLiteral("ac.desktop") << false;
        QTest::newRow("no extension") << QStringLiteral("pdf") << false;
        QTest::newRow("hidden name only") << QStringLiteral(".pdf") << false;
    }
    void onlyExpectedDocumentsAreOpened()
    {
        QFETCH(QString, name);
        QFETCH(bool, opened);
        QTemporaryDir folder;
        RecordingUrlLauncher launcher;
        const QString path = QCoro::waitFor(saveAndOpen(launcher, "x", name, folder.path()));
        QVERIFY(QFile::exists(path));
        if (opened)
            QCOMPARE(launcher.opened, QList<QUrl>{QUrl::fromLocalFile(QDir::fromNativeSeparators(path))});
        else
            QVERIFY(launcher.opened.isEmpty());
    }

    void writeFailureThrows()
    {
        QTemporaryDir folder;
        QFile blocker(folder.filePath(QStringLiteral("dosya")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        RecordingUrlLauncher launcher;
        // The folder path is a file: nothing can be written there.
        const QString failure =
            QCoro::waitFor(failureOf(saveAndOpen(launcher, "x", QStringLiteral("a.pdf"), blocker.fileName())));
        QVERIFY(failure.startsWith(QStringLiteral("İndirme klasörü oluşturulamadı")));
        QVERIFY(launcher.opened.isEmpty());
    }

    // The file picked in the open dialog is read whole; one that vanished meanwhile is an error.
    void pickedFileIsRead_data()
    {
        QTest::addColumn<bool>("removeBeforeAccept");
        QTest::newRow("read") << false;
        QTest::newRow("vanished") << true;
    }
    void pickedFileIsRead()
    {
        QFETCH(bool, removeBeforeAccept);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("öğrenciler.xlsx"));
        const QByteArray content(300000, 'x');
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        QtFileDialogs dialogs;
        QCoro::Task<std::optional<PickedFile>> picking =
            dialogs.openFile(nullptr, QStringLiteral("Aç"), {QStringLiteral("xlsx")});
        QFileDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = [] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible())
                    return d;
            }
            return static_cast<QFileDialog *>(nullptr);
        }()));
        dialog->selectFile(path);
        if (removeBeforeAccept)
            QVERIFY(QFile::remove(path));
        // Past the dialog's own checks: the file is read after it closes.
        QDialog *base = dialog;
        QMetaObject::invokeMethod(base, [base] { base->done(QDialog::Accepted); }, Qt::QueuedConnection);
        try {
            const std::optional<PickedFile> picked = test::await(std::move(picking));
            QVERIFY(!removeBeforeAccept);
            QVERIFY(picked);
            QCOMPARE(picked->name, QStringLiteral("öğrenciler.xlsx"));
            QCOMPARE(picked->bytes, content);
        } catch (const UserError &e) {
            QVERIFY(removeBeforeAccept);
            QCOMPARE(e.message(), QStringLiteral("Dosya okunamadı: öğrenciler.xlsx"));
        }
    }

    void downloadFromServer()
    {
        test::LoopbackServer server;
        test::ScriptedResponse named;
        named.body = "PK\x03\x04 workbook";
        named.contentType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
        named.headers = {{"Content-Disposition", "attachment; filename=\"Ogrenciler.xlsx\""}};
        server.on(QStringLiteral("GET"), QStringLiteral("/students/export.xlsx"), named);
        test::ScriptedResponse unnamed;
        unnamed.body = "%PDF-1.4 karne";
        unnamed.contentType = "application/pdf";
        server.on(QStringLiteral("GET"), QStringLiteral("/exams/3/results/9/report-card.pdf"), unnamed);
        server.on(QStringLiteral("GET"), QStringLiteral("/students/import-template.xlsx"),
                  test::ScriptedResponse::message(500, QStringLiteral("Şablon hazırlanamadı.")));

        Platform::Fakes fakes;
        AppContext app(Platform::fakes(&fakes), server.baseUrl());
        QWidget window;
        window.resize(900, 600);
        window.show();

        std::optional<QString> path;
        for (int n = 0; n < 3; ++n)
            path = QCoro::waitFor(downloadFrom(app, &window, QStringLiteral("/students/export.xlsx"),
                                               QStringLiteral("yedek.xlsx"), Query{{QStringLiteral("q"), QStringLiteral("ali")}}));
        const QString expected = QDir::toNativeSeparators(QDir(downloadsFolder()).filePath(QStringLiteral("Ogrenciler (2).xlsx")));
        QCOMPARE(path, std::optional<QString>(expected));
        QCOMPARE(readAll(expected), named.body);
        QCOMPARE(shownToast(&window)->text(), QStringLiteral("Kaydedildi: ") + expected);
        QCOMPARE(server.requests(QStringLiteral("GET"), QStringLiteral("/students/export.xlsx")).last().query.value("q"),
                 QStringLiteral("ali"));
        QCOMPARE(fakes.urlLauncher->opened.size(), 3);

        path = QCoro::waitFor(downloadFrom(app, &window, QStringLiteral("/exams/3/results/9/report-card.pdf"),
                                           QStringLiteral("karne.pdf")));
        QVERIFY(path && path->endsWith(QDir::toNativeSeparators(QStringLiteral("/karne.pdf"))));
        QCOMPARE(readAll(*path), unnamed.body);

        // A server error: the error toast, nothing saved, nothing opened.
        const int openedBefore = int(fakes.urlLauncher->opened.size());
        path = QCoro::waitFor(downloadFrom(app, &window, QStringLiteral("/students/import-template.xlsx"),
                                           QStringLiteral("sablon.xlsx")));
        QVERIFY(!path);
        QCOMPARE(shownToast(&window)->text(), QStringLiteral("Şablon hazırlanamadı."));
        QVERIFY(shownToast(&window)->property("error").toBool());
        QVERIFY(!QFile::exists(QDir(downloadsFolder()).filePath(QStringLiteral("sablon.xlsx"))));
        QCOMPARE(fakes.urlLauncher->opened.size(), openedBefore);
    }
};

QTEST_MAIN(TestDownload)
#include "tst_download.moc"
