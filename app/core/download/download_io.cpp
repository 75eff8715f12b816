/*
 * Saves downloaded bytes to disk. The name is cleaned and a folder is chosen; the file is then
 * written on a worker thread under the first free numbered variant of the name. Expected document
 * types are afterwards handed to the URL launcher. The helpers are pure string and path functions
 * that writeNew and saveAndOpen combine.
 */
#include "core/download/download_io.h"

#include "core/errors.h"
#include "core/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

namespace tarvo {

QString sanitizeFileName(const QString &name)
{
    QString clean = name;
    for (QChar &c : clean)
        if (QStringLiteral("\\/:*?\"<>|").contains(c))
            c = QLatin1Char('_');
    return clean;
}

QString numberedFileName(const QString &name, int n)
{
    // Requiring dot > 0 keeps a leading dot in the stem: ".env" with n=2 gives ".env (2)", while
    // "rapor.pdf" gives "rapor (2).pdf".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const bool hasExtension = dot > 0;
    const QString stem = hasExtension ? name.left(dot) : name;
    const QString extension = hasExtension ? name.mid(dot) : QString();
    return stem + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')') + extension;
}

QString downloadsFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return folder;
}

bool isExpectedDocument(const QString &fileName)
{
    static const QStringList expected = {QStringLiteral("xlsx"), QStringLiteral("pdf"), QStringLiteral("csv"),
                                         QStringLiteral("txt"), QStringLiteral("dat")};
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // The text after the last dot is compared in lower case, so "Not.PDF" matches. A name with no
    // dot, or only a leading dot, never matches.
    return dot > 0 && expected.contains(fileName.mid(dot + 1).toLower());
}

namespace {

struct Written {
    QString path;
    QString error;
};

// Runs on a worker thread. Creating with NewOnly never overwrites a file that appeared meanwhile.
Written writeNew(const QString &folder, const QString &name, const QByteArray &bytes)
{
    if (!QDir().mkpath(folder))
        return {{}, QStringLiteral("İndirme klasörü oluşturulamadı: ") + QDir::toNativeSeparators(folder)};
    // When n is 0 the plain name is tried; later tries add " (n)". The first free name among
    // "a.pdf", "a (1).pdf", "a (2).pdf" and so on is used.
    for (int n = 0; n < 100000; ++n) {
        const QString candidate = QDir(folder).filePath(n == 0 ? name : numberedFileName(name, n));
        QFile file(candidate);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // After a short write or a failed flush, the partial file is removed so no truncated
            // download stays under that name.
            if (file.write(bytes) != bytes.size() || !file.flush()) {
                const QString error = file.errorString();
                file.close();
                file.remove();
                return {{}, QStringLiteral("Dosya kaydedilemedi: ") + error};
            }
            file.close();
            return {candidate, {}};
        }
        // If the open failed and the candidate exists, the name is taken and the loop moves on. If
        // it does not exist, the failure has another cause and other names would fail too.
        if (!QFileInfo::exists(candidate))
            return {{}, QStringLiteral("Dosya kaydedilemedi: ") + file.errorString()};
    }
    return {{}, QStringLiteral("Dosya kaydedilemedi: bu adla çok fazla dosya var.")};
}

} // namespace

QCoro::Task<QString> saveAndOpen(UrlLauncher &launcher, QByteArray bytes, QString name, QString folder)
{
    QString clean = sanitizeFileName(name).trimmed();
    if (clean.isEmpty())
        clean = QStringLiteral("dosya");
    const QString target = folder.isEmpty() ? downloadsFolder() : folder;
    const Written written = co_await QtConcurrent::run(writeNew, target, clean, bytes);
    if (!written.error.isEmpty())
        throw UserError(written.error);
    if (isExpectedDocument(clean))
        launcher.open(QUrl::fromLocalFile(written.path));
    co_return QDir::toNativeSeparators(written.path);
}

} // namespace tarvo
