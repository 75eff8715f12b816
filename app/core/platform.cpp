/*
 * Implements the platform services: QtKeychain secure storage, QSettings preferences, desktop URL
 * opening, a Qt file picker that reads the chosen file on a worker thread, and the system
 * clipboard, plus in-memory and recording versions that tests script and inspect. The three
 * keychain operations share runJob, which starts a job that lives on the caller's coroutine frame
 * and suspends until the job's finished signal. Each caller then turns the job's error code into a
 * result, a silent success or a StorageError. Platform::system and Platform::fakes build each set
 * of five into a Platform, and fakes can also hand back raw pointers to the objects it keeps
 * ownership of.
 */
#include "core/platform.h"

#include "core/errors.h"
#include "core/widgets.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QSettings>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>

#include <qt6keychain/keychain.h>

namespace tarvo {

namespace {

// Builds the Turkish StorageError that all three keychain operations throw, with the keychain's
// own error text appended in parentheses.
StorageError storageError(const QString &detail)
{
    return StorageError(QStringLiteral("Güvenli depolama kullanılamıyor. Sistem anahtar zinciri çalışıyor mu? (")
                        + detail + QLatin1Char(')'));
}

// Runs one keychain job to its end. The job is a member of the coroutine frame, so it lives
// exactly as long as the wait.
QCoro::Task<> runJob(QKeychain::Job &job)
{
    // The job is not heap-allocated, so it must not delete itself after finishing; the caller
    // reads error() and the data from it once the wait ends.
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.start(); // queued: finished() cannot fire before we wait for it
    // Suspends until the job reports finished; success or failure is left in the job for the
    // caller to inspect.
    co_await qCoro(&job, &QKeychain::Job::finished);
}

} // namespace

KeychainSecureStorage::KeychainSecureStorage(QString service)
    : m_service(std::move(service))
{
}

QCoro::Task<std::optional<QString>> KeychainSecureStorage::read(QString key)
{
    QKeychain::ReadPasswordJob job(m_service);
    job.setKey(key);
    co_await runJob(job);
    // A missing entry is not a failure: it becomes std::nullopt, as the SecureStorage contract
    // requires.
    if (job.error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job.error() != QKeychain::NoError)
        throw storageError(job.errorString());
    co_return job.textData();
}

QCoro::Task<> KeychainSecureStorage::write(QString key, QString value)
{
    QKeychain::WritePasswordJob job(m_service);
    job.setKey(key);
    job.setTextData(value);
    co_await runJob(job);
    if (job.error() != QKeychain::NoError)
        throw storageError(job.errorString());
}

QCoro::Task<> KeychainSecureStorage::remove(QString key)
{
    QKeychain::DeletePasswordJob job(m_service);
    job.setKey(key);
    co_await runJob(job);
    // Deleting a key that does not exist counts as success, so removing the same key twice never
    // throws.
    if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound)
        throw storageError(job.errorString());
}

std::optional<QString> SettingsPreferences::value(const QString &key) const
{
    // A default-constructed QSettings uses the application's organisation and name, so every call
    // opens the same store without sharing an instance.
    const QSettings settings;
    // The contains check separates an absent key from a stored empty text; without it both would
    // read as an empty QString.
    if (!settings.contains(key))
        return std::nullopt;
    return settings.value(key).toString();
}

void SettingsPreferences::setValue(const QString &key, const QString &value)
{
    QSettings().setValue(key, value);
}

void SettingsPreferences::remove(const QString &key)
{
    QSettings().remove(key);
}

bool DesktopUrlLauncher::open(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

QCoro::Task<std::optional<PickedFile>> QtFileDialogs::openFile(QWidget *parent, QString title, QStringList extensions)
{
    // Each extension becomes a glob, so {"xlsx", "dat"} turns into the single name filter "*.xlsx
    // *.dat".
    QStringList patterns;
    for (const auto &ext : extensions)
        patterns << QStringLiteral("*.") + ext;
    // A QPointer because the dialog can be destroyed during the wait, for example together with
    // its parent; the check after the await relies on it being reset to null.
    QPointer<QFileDialog> dialog = new QFileDialog(parent, title);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(patterns.join(QLatin1Char(' ')));
    const int result = co_await openDialog(dialog.data());
    // A dialog destroyed while open is treated like a cancel.
    if (!dialog)
        co_return std::nullopt;
    // The selection is copied before deleteLater; deletion waits for the event loop, so the dialog
    // is still valid on this line.
    const QStringList chosen = dialog->selectedFiles();
    dialog->deleteLater();
    if (result != QDialog::Accepted || chosen.isEmpty())
        co_return std::nullopt;
    const QString path = chosen.constFirst();
    // Read on a worker thread: a large file or a slow network share must not freeze the window.
    auto read = [path]() -> std::optional<QByteArray> {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        QByteArray bytes = file.readAll();
        // readAll can stop early on an error, so the device error is checked after reading; a
        // failed read would otherwise look like a short or empty file.
        if (file.error() != QFileDevice::NoError)
            return std::nullopt;
        return bytes;
    };
    const std::optional<QByteArray> bytes = co_await QtConcurrent::run(read);
    // An unreadable file is a UserError naming only the file, without its folder.
    if (!bytes)
        throw UserError(QStringLiteral("Dosya okunamadı: ") + QFileInfo(path).fileName());
    co_return PickedFile{QFileInfo(path).fileName(), *bytes};
}

void SystemClipboard::setText(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}

QCoro::Task<std::optional<QString>> MemorySecureStorage::read(QString key)
{
    // The failure flag is checked before the lookup, so a read throws even for keys that do not
    // exist.
    if (failReads)
        throw storageError(QStringLiteral("test"));
    const auto it = values.constFind(key);
    co_return it == values.cend() ? std::nullopt : std::optional<QString>(*it);
}

QCoro::Task<> MemorySecureStorage::write(QString key, QString value)
{
    if (failWrites)
        throw storageError(QStringLiteral("test"));
    // insert replaces any earlier value for the key.
    values.insert(key, value);
    co_return;
}

QCoro::Task<> MemorySecureStorage::remove(QString key)
{
    // The write failure flag also governs remove, matching the field's comment.
    if (failWrites)
        throw storageError(QStringLiteral("test"));
    values.remove(key);
    co_return;
}

std::optional<QString> MemoryPreferences::value(const QString &key) const
{
    const auto it = values.constFind(key);
    return it == values.cend() ? std::nullopt : std::optional<QString>(*it);
}

void MemoryPreferences::setValue(const QString &key, const QString &value)
{
    values.insert(key, value);
}

void MemoryPreferences::remove(const QString &key)
{
    values.remove(key);
}

bool RecordingUrlLauncher::open(const QUrl &url)
{
    opened.append(url);
    // The URL is recorded whether or not the scripted result reports success.
    return result;
}

QCoro::Task<std::optional<PickedFile>> ScriptedFileDialogs::openFile(QWidget *, QString, QStringList extensions)
{
    // Every call's filter is recorded, including calls that answer with a cancel.
    asked.append(extensions);
    // std::exchange hands out the scripted answer and resets it, so a second call without new
    // scripting answers std::nullopt, like a cancel.
    co_return std::exchange(next, std::nullopt);
}

void RecordingClipboard::setText(const QString &text)
{
    texts.append(text);
}

Platform Platform::system()
{
    Platform p;
    p.secureStorage = std::make_unique<KeychainSecureStorage>();
    p.preferences = std::make_unique<SettingsPreferences>();
    p.urlLauncher = std::make_unique<DesktopUrlLauncher>();
    p.fileDialogs = std::make_unique<QtFileDialogs>();
    p.clipboard = std::make_unique<SystemClipboard>();
    return p;
}

Platform Platform::fakes(Fakes *out)
{
    auto storage = std::make_unique<MemorySecureStorage>();
    auto prefs = std::make_unique<MemoryPreferences>();
    auto urls = std::make_unique<RecordingUrlLauncher>();
    auto files = std::make_unique<ScriptedFileDialogs>();
    auto clip = std::make_unique<RecordingClipboard>();
    // The pointers are taken before ownership moves; moving a unique_ptr keeps the same object, so
    // they stay valid as long as the returned Platform's services live.
    if (out)
        *out = Fakes{storage.get(), prefs.get(), urls.get(), files.get(), clip.get()};
    Platform p;
    p.secureStorage = std::move(storage);
    p.preferences = std::move(prefs);
    p.urlLauncher = std::move(urls);
    p.fileDialogs = std::move(files);
    p.clipboard = std::move(clip);
    return p;
}

} // namespace tarvo
