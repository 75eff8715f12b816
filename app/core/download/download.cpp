#include "core/download/download.h"

#include "core/context.h"
#include "core/download/download_io.h"
#include "core/widgets.h"

namespace tarvo {

QCoro::Task<std::optional<QString>> downloadFrom(AppContext &app, QWidget *view, QString path, QString fallbackName,
                                                 Query query)
{
    QPointer<QWidget> alive(view);
    std::optional<QString> saved = co_await run(view, [&app, path, fallbackName, query]() -> QCoro::Task<QString> {
        DownloadResult result = co_await app.api().download(path, query);
        const QString name = result.fileName.value_or(fallbackName);
        co_return co_await saveAndOpen(app.urlLauncher(), std::move(result.bytes), name);
    });
    if (saved && alive)
        toast(alive, QStringLiteral("Kaydedildi: ") + *saved);
    co_return saved;
}

} // namespace tarvo
