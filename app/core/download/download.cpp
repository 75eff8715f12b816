/*
 * Runs a download inside run(), tied to the view: the Api fetch, then saveAndOpen with the
 * server's name or the fallback, then a toast with the saved path.
 */
#include "core/download/download.h"

#include "core/context.h"
#include "core/download/download_io.h"
#include "core/widgets.h"

namespace tarvo {

QCoro::Task<std::optional<QString>> downloadFrom(AppContext &app, QWidget *view, QString path, QString fallbackName,
                                                 Query query)
{
    // QPointer becomes null if the view is destroyed during the awaits, so the toast is skipped
    // instead of touching a deleted widget.
    QPointer<QWidget> alive(view);
    // Bound to a name: GCC 12 destroys a capturing lambda written inside a co_await expression twice.
    auto action = [&app, path, fallbackName, query]() -> QCoro::Task<QString> {
        DownloadResult result = co_await app.api().download(path, query);
        const QString name = result.fileName.value_or(fallbackName);
        co_return co_await saveAndOpen(app.urlLauncher(), std::move(result.bytes), name);
    };
    auto task = run(view, std::move(action));
    std::optional<QString> saved = co_await std::move(task);
    if (saved && alive)
        toast(alive, QStringLiteral("Kaydedildi: ") + *saved);
    co_return saved;
}

} // namespace tarvo
