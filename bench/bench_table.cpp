// AppTable with 5,000 rows x 8 columns (chips, two-line cells, an action button among them):
// time of a model reset plus the first paint, and the widget count (no widget per row).
//
//   build/dev/bench/bench_table                      # the benchmark (offscreen)
//   build/dev/bench/bench_table --shot out.png [--width 700] [--dark] [--english] [--toast] [--widgets] [--scroll]
//                                                    # a demo page rendered to a PNG
#include "core/i18n.h"
#include "core/table.h"
#include "core/theme.h"
#include "core/context.h"
#include "core/widgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

using namespace tarvo;

namespace {

// One table row; status 0 to 4 indexes statusText and also becomes a Tone.
struct Row {
    int id;
    QString name;
    QString no;
    QString grade;
    QString section;
    int status;
    double net;
    double score;
    QString date;
};

// Deterministic rows: i = 10 gives first[2] with last[1], no 1010, grade 7, section C, status 0,
// net 50.25 and score 300 + 70 + 0.5 = 370.5; the names repeat every 64 rows.
QList<Row> makeRows(int count)
{
    static const QStringList first = {"Ayşe", "Mehmet", "Zeynep", "İbrahim", "Elif", "Ömer", "Şeyma", "Çağrı"};
    static const QStringList last = {"Yılmaz", "Kaya", "Demir", "Şahin", "Çelik", "Öztürk", "Aydın", "Arslan Karagöz"};
    QList<Row> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i)
        rows.append({i, first[i % 8] + ' ' + last[(i / 8) % 8], QString::number(1000 + i), QString::number(5 + i % 8) + ". Sınıf",
                     QString(QChar('A' + i % 4)) + " Şubesi", i % 5, 40.25 + (i % 37), 300 + (i * 7 % 200) + 0.5,
                     QStringLiteral("05.03.2025")});
    return rows;
}

TableData<Row> tableData(const QList<Row> &rows, QWidget *page)
{
    static const QStringList statusText = {"Katıldı", "Gönderildi", "Hazırlanıyor", "Hata", "Veri yok"};
    // Eight columns of mixed cell kinds; onSort and onTap do nothing, so clicks change nothing
    // during a measurement.
    TableData<Row> data;
    data.rows = rows;
    data.fixedLeft = 1;
    data.minWidth = 1100;
    data.rowHeight = 64;
    data.sortKey = QStringLiteral("name");
    data.sortAsc = true;
    data.onSort = [](const QString &) {};
    data.onTap = [](const Row &) {};
    data.columns = {
        {QStringLiteral("Ad Soyad"), [](const Row &r) { return Cell::twoLine(r.name, "No: " + r.no, true); }, 220,
         QStringLiteral("name")},
        {QStringLiteral("İşlemler"),
         [page](const Row &) {
             // The button cell builds its menu only when clicked, so no widget exists per row;
             // WA_DeleteOnClose frees each menu once it is closed.
             return Cell::button(QStringLiteral("İşlemler"), [page](QWidget *anchor, const QRect &area) {
                 auto *menu = new QMenu(page);
                 menu->setAttribute(Qt::WA_DeleteOnClose);
                 menu->addAction(QStringLiteral("Düzenle"));
                 menu->addAction(QStringLiteral("Sil"));
                 // The menu opens below the cell's left edge, mapped from the anchor to screen
                 // coordinates.
                 menu->popup(anchor->mapToGlobal(area.bottomLeft()));
             });
         },
         130, {}, false},
        Col<Row>::text(QStringLiteral("Sınıf"), [](const Row &r) { return r.grade; }, false, {}, 100),
        {QStringLiteral("Şube"), [](const Row &r) { return Cell::chip(r.section, Tone::neutral); }, 120},
        {QStringLiteral("Durum"),
         [](const Row &r) { return Cell::chip(statusText[r.status], Tone(r.status)); }, 140},
        Col<Row>::text(QStringLiteral("Net"), [](const Row &r) { return QString::number(r.net, 'f', 2); }, false,
                       QStringLiteral("net"), 100),
        Col<Row>::text(QStringLiteral("Puan"), [](const Row &r) { return QString::number(r.score, 'f', 3); }, false,
                       QStringLiteral("score"), 110),
        Col<Row>::text(QStringLiteral("Açıklama"),
                       [](const Row &r) {
                           return QStringLiteral("Deneme sonucu %1 tarihinde yüklendi ve eşleştirildi; karne hazır.")
                               .arg(r.date);
                       }),
    };
    return data;
}

// Renders a demo page with filters, a 40-row table, a pager and one chip per tone, then saves it;
// it returns 1 when saving fails.
int shot(const QString &file, int width, bool dark, bool english, bool withToast, int scroll)
{
    applyTheme(buildTheme(dark ? Brightness::dark : Brightness::light));
    I18nScope scope;
    // The --english flag decides the language that the widgets built below use.
    scope.setI18n(I18n(english));
    QWidget window;
    window.resize(width, 720);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *search = new SearchField(QStringLiteral("Ara"), [](const QString &) {});
    auto *grade = new FilterSelect({}, QStringLiteral("Tüm Sınıflar"), {{5, "5. Sınıf"}, {6, "6. Sınıf"}},
                                   [](const QVariant &) {});
    auto *term = new FilterSelect(2, QStringLiteral("Tüm Dönemler"), {{1, "2023-2024"}, {2, "2024-2025"}},
                                  [](const QVariant &) {});
    layout->addWidget(new FilterBar(search, {grade, term}));
    auto *table = new AppTable;
    table->setTable(tableData(makeRows(40), &window));
    layout->addWidget(table, 1);
    layout->addWidget(new Pager(7, 20, [](int) {}));
    auto *chips = new QWidget;
    auto *chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(24, 4, 24, 8);
    for (int tone = 0; tone < 5; ++tone)
        chipRow->addWidget(new StatusChip(QStringLiteral("Durum %1").arg(tone), Tone(tone)));
    chipRow->addWidget(new StatusChip(QStringLiteral("Uygulandı"), Tone::success, {}, true));
    chipRow->addStretch();
    layout->addWidget(chips);
    window.show();
    QApplication::processEvents();
    // The events processed before this let the table lay out and set its scroll range first, since
    // a scroll bar clamps setValue to its current range.
    table->tableView()->horizontalScrollBar()->setValue(scroll);
    QApplication::processEvents();
    // The toast goes in after the scroll, and the events processed next draw it before the grab.
    if (withToast)
        toast(&window, QStringLiteral("Kaydedildi: /home/kullanici/İndirilenler/Ogrenciler (2).xlsx"));
    QApplication::processEvents();
    // grab paints the window into a pixmap, so no visible screen is needed.
    return window.grab().save(file) ? 0 : 1;
}

// The feedback views on one page, and the confirmation dialog on its own.
int shotWidgets(const QString &file, int width, bool dark)
{
    applyTheme(buildTheme(dark ? Brightness::dark : Brightness::light));
    Platform::Fakes fakes;
    // CopyValue needs an application context; the fakes stand in for the platform services.
    AppContext app(Platform::fakes(&fakes), QStringLiteral("http://127.0.0.1:9"));
    QWidget window;
    window.resize(width, 720);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    auto *cards = new QHBoxLayout;
    cards->setSpacing(16);
    cards->addWidget(new StatCard(QStringLiteral("Soru çözüm"), QStringLiteral("1.245"), QStringLiteral("Son 30 gün"),
                                  QStringLiteral("Öğrencilerin sorduğu sorular")));
    cards->addWidget(new StatCard(QStringLiteral("Ortalama net"), QStringLiteral("52.75")));
    auto *chipIcon = new StatusChip(QStringLiteral("Hazır"), Tone::success);
    cards->addWidget(new StatCard(QStringLiteral("Karneler"), QStringLiteral("%98"), {}, {}, chipIcon));
    layout->addLayout(cards);
    auto *row1 = new SettingRow(QStringLiteral("Soru çözüm desteği"),
                                QStringLiteral("Öğrencileriniz takıldıkları soruları uzman öğretmenlere sorabilir."),
                                new QCheckBox);
    layout->addWidget(row1);
    auto *copyRow = new QHBoxLayout;
    copyRow->addWidget(new CopyValue(app, QStringLiteral("0532 123 45 67")));
    copyRow->addWidget(new CopyValue(app, std::nullopt));
    copyRow->addStretch();
    layout->addLayout(copyRow);
    auto *states = new QHBoxLayout;
    states->addWidget(new Loading, 1);
    states->addWidget(new ErrorView(QStringLiteral("Sunucuya ulaşılamadı. Bağlantınızı kontrol edin."), [] {}), 2);
    layout->addLayout(states, 1);
    window.show();
    QApplication::processEvents();
    toast(&window, QStringLiteral("Öğrenci silinemedi: bu öğrencinin sınav sonuçları var."), true);
    QApplication::processEvents();
    if (!window.grab().save(file))
        return 1;
    // confirm is started but not awaited here; the events processed next show its dialog so it can
    // be found by its object name.
    auto answer = confirm(&window, QStringLiteral("Ayşe Yılmaz ve tüm sınav sonuçları silinecek. Bu işlem geri alınamaz."),
                          QStringLiteral("Öğrenciyi sil"));
    QApplication::processEvents();
    auto *dialog = window.findChild<QDialog *>(QStringLiteral("confirmDialog"));
    QString dialogFile = file;
    dialogFile.replace(QStringLiteral(".png"), QStringLiteral("-confirm.png"));
    // If no dialog was found, the second image is not written and the result is 1.
    const bool saved = dialog && dialog->grab().save(dialogFile);
    if (dialog)
        dialog->reject();
    // The dialog is rejected first, so waitFor returns promptly and the pending task is not left
    // running.
    QCoro::waitFor(std::move(answer));
    return saved ? 0 : 1;
}

// Returns 0 only when the widget count under the table is the same for 10 and 5000 rows, which
// shows rows are painted rather than built as widgets.
int bench()
{
    applyTheme(buildTheme(Brightness::light));
    QWidget window;
    window.resize(1280, 720);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *table = new AppTable;
    layout->addWidget(table);
    table->setTable(tableData(makeRows(10), &window));
    window.show();
    QApplication::processEvents();
    // The count with 10 rows is the baseline for that check.
    const qsizetype widgetsSmall = table->findChildren<QWidget *>().size();

    const QList<Row> rows = makeRows(5000);
    QList<double> times;
    for (int i = 0; i < 25; ++i) {
        // Building the data stays outside the timer, so the figure covers only setTable and the
        // paint.
        TableData<Row> data = tableData(rows, &window); // building the descriptors is the page's work
        QElapsedTimer timer;
        timer.start();
        table->setTable(std::move(data));
        // repaint paints right away, so the first paint of the visible rows falls inside the
        // timing.
        window.repaint(); // synchronous paint of the visible rows
        times.append(timer.nsecsElapsed() / 1e6);
        // Queued work runs between runs, outside the timer.
        QApplication::processEvents();
    }
    const qsizetype widgetsLarge = table->findChildren<QWidget *>().size();
    std::sort(times.begin(), times.end());
    std::printf("AppTable 5000 rows x 8 columns, model reset + first paint (25 runs, 1280x720, %s):\n",
                qPrintable(QGuiApplication::platformName()));
    // After sorting, 25 runs put the median at index 12.
    std::printf("  min %.2f ms   median %.2f ms   max %.2f ms\n", times.first(), times[times.size() / 2], times.last());
    std::printf("  widgets under the table: %lld with 10 rows, %lld with 5000 rows (rows: %d)\n",
                static_cast<long long>(widgetsSmall), static_cast<long long>(widgetsLarge),
                table->model()->rowCount());
    return widgetsSmall == widgetsLarge ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    // With neither variable set, the offscreen platform lets the benchmark run without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int shotAt = int(args.indexOf(QStringLiteral("--shot")));
    // shotAt must be past index 0, the program path, and a file name must follow it.
    if (shotAt > 0 && shotAt + 1 < args.size()) {
        const int widthAt = int(args.indexOf(QStringLiteral("--width")));
        // Without a usable --width the image is 1280 wide.
        const int width = widthAt > 0 && widthAt + 1 < args.size() ? args[widthAt + 1].toInt() : 1280;
        if (args.contains(QStringLiteral("--widgets")))
            return shotWidgets(args[shotAt + 1], width, args.contains(QStringLiteral("--dark")));
        return shot(args[shotAt + 1], width, args.contains(QStringLiteral("--dark")),
                    args.contains(QStringLiteral("--english")), args.contains(QStringLiteral("--toast")),
                    args.contains(QStringLiteral("--scroll")) ? 200 : 0);
    }
    return bench();
}
