// Start-up to the first drawn frame: the panel's login page against a bare Qt Widgets window.
//   bench_startup --bare    a QMainWindow with one label, quits after its first paint
//   bench_startup --panel   the panel as the host starts it, quits after the login card's first paint
// See bench/bench_startup.sh for the measured commands.
#include "core/context.h"
#include "main_educator.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Quits right after the named widget has been painted once.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QString name) : m_name(std::move(name)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_done && event->type() == QEvent::Paint && watched->objectName() == m_name) {
            m_done = true;
            // After this paint returns the frame is flushed; then leave.
            QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
        }
        return false;
    }

private:
    QString m_name;
    bool m_done = false;
};

} // namespace

int main(int argc, char **argv)
{
    const bool bare = argc > 1 && std::strcmp(argv[1], "--bare") == 0;
    const bool panel = argc > 1 && std::strcmp(argv[1], "--panel") == 0;
    if (!bare && !panel) {
        std::fprintf(stderr, "usage: bench_startup --bare | --panel\n");
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tarvo"));
    QApplication::setApplicationName(QStringLiteral("Tarvo Eğitmen Bench"));
    FirstPaint watcher(bare ? QStringLiteral("bareLabel") : QStringLiteral("authCard"));
    app.installEventFilter(&watcher);

    std::unique_ptr<tarvo::AppContext> context;
    QMainWindow window;
    window.resize(1280, 720);
    if (bare) {
        auto *label = new QLabel(QStringLiteral("Tarvo Eğitmen"), &window);
        label->setObjectName(QStringLiteral("bareLabel"));
        label->setAlignment(Qt::AlignCenter);
        window.setCentralWidget(label);
    } else {
        context = tarvo::runTarvo(window);
    }
    window.show();
    // A start that never reaches its frame must not hang the benchmark.
    QTimer::singleShot(20000, &app, [] { QCoreApplication::exit(1); });
    return app.exec();
}
