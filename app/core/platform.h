#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class QWidget;

// The operating-system services the panel uses, each behind a small interface so that tests plug
// in the in-memory versions below. AppContext owns one of each for the life of the process.
namespace tarvo {

// Texts by key, encrypted for the OS user. Every operation may throw StorageError (errors.h)
// with a Turkish text; a key that does not exist reads as std::nullopt and removes silently.
class SecureStorage {
public:
    virtual ~SecureStorage() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;
};

// Per-user preferences: small texts by key (server address, look and language).
class Preferences {
public:
    virtual ~Preferences() = default;
    virtual std::optional<QString> value(const QString &key) const = 0;
    virtual void setValue(const QString &key, const QString &value) = 0;
    virtual void remove(const QString &key) = 0;
};

// Opens a file or URL with the user's default application. Returns false when nothing could open it.
class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;
    virtual bool open(const QUrl &url) = 0;
};

struct PickedFile {
    QString name;     // file name without folder
    QByteArray bytes; // whole content
};

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // Lets the user pick one file whose extension is among `extensions` ("xlsx", "dat", ...).
    // std::nullopt when the user cancels. May throw UserError when the chosen file cannot be read.
    virtual QCoro::Task<std::optional<PickedFile>> openFile(QWidget *parent, QString title, QStringList extensions) = 0;
};

class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual void setText(const QString &text) = 0;
};

// ---- Qt implementations -------------------------------------------------------------------

// QtKeychain with the insecure (plaintext) fallback switched off: without a keychain, writes fail
// with a StorageError instead of quietly storing tokens in clear.
class KeychainSecureStorage final : public SecureStorage {
public:
    explicit KeychainSecureStorage(QString service = QStringLiteral("Tarvo Eğitmen"));
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    QString m_service;
};

class SettingsPreferences final : public Preferences { // QSettings with the application's identity
public:
    std::optional<QString> value(const QString &key) const override;
    void setValue(const QString &key, const QString &value) override;
    void remove(const QString &key) override;
};

class DesktopUrlLauncher final : public UrlLauncher {
public:
    bool open(const QUrl &url) override;
};

class QtFileDialogs final : public FileDialogs {
public:
    QCoro::Task<std::optional<PickedFile>> openFile(QWidget *parent, QString title, QStringList extensions) override;
};

class SystemClipboard final : public Clipboard {
public:
    void setText(const QString &text) override;
};

// ---- In-memory versions for tests ---------------------------------------------------------

class MemorySecureStorage final : public SecureStorage {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    QHash<QString, QString> values;
    bool failReads = false;  // every read throws StorageError
    bool failWrites = false; // every write and remove throws StorageError
};

class MemoryPreferences final : public Preferences {
public:
    std::optional<QString> value(const QString &key) const override;
    void setValue(const QString &key, const QString &value) override;
    void remove(const QString &key) override;

    QHash<QString, QString> values;
};

class RecordingUrlLauncher final : public UrlLauncher {
public:
    bool open(const QUrl &url) override;

    QList<QUrl> opened;
    bool result = true;
};

class ScriptedFileDialogs final : public FileDialogs {
public:
    QCoro::Task<std::optional<PickedFile>> openFile(QWidget *parent, QString title, QStringList extensions) override;

    std::optional<PickedFile> next; // what the next openFile answers (then reset to nullopt)
    QList<QStringList> asked;       // the extension filters of every call
};

class RecordingClipboard final : public Clipboard {
public:
    void setText(const QString &text) override;

    QStringList texts;
};

// The five services, handed to AppContext.
struct Platform {
    std::unique_ptr<SecureStorage> secureStorage;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<UrlLauncher> urlLauncher;
    std::unique_ptr<FileDialogs> fileDialogs;
    std::unique_ptr<Clipboard> clipboard;

    // Raw pointers to the in-memory services of Platform::fakes(), for tests to script and inspect.
    struct Fakes {
        MemorySecureStorage *secureStorage = nullptr;
        MemoryPreferences *preferences = nullptr;
        RecordingUrlLauncher *urlLauncher = nullptr;
        ScriptedFileDialogs *fileDialogs = nullptr;
        RecordingClipboard *clipboard = nullptr;
    };

    static Platform system();
    static Platform fakes(Fakes *out = nullptr);
};

} // namespace tarvo
