/*
 * Keeps one SQLite connection per thread for each Store, named from the store's prefix plus the
 * thread id, created lazily by db() and closed either by a thread-local destructor when the thread
 * ends or by ~Store on the thread that destroys the store. Every statement goes through
 * exec/execList, which prepare, bind positionally and turn failures into HttpError (409 for
 * constraint violations, 500 otherwise). Changes are wrapped by the header's write template, which
 * uses begin, commit and rollback. open must run first: it switches the file to WAL and creates
 * the schema, which is harmless to repeat.
 */
#include "store/store.h"

#include "http/http_error.h"

#include <QDateTime>
#include <QSqlError>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <vector>

namespace tarvo::server {

namespace {

// Incremented once per Store, so two Store objects used on the same thread still get distinct
// connection names and never share a connection.
std::atomic<int> storeSerial{0};

// Closes this thread's connections when the thread ends (HTTP pool workers end on shutdown).
struct ThreadConnections
{
    // Names of the connections this thread opened, across all Store objects.
    std::vector<QString> names;
    // The inner block releases the QSqlDatabase handle before removeDatabase, because Qt warns
    // about and keeps a connection that is still referenced when it is removed.
    ~ThreadConnections()
    {
        for (const QString &name : names) {
            {
                QSqlDatabase db = QSqlDatabase::database(name, false);
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        }
    }
};

// Constructed on a thread's first use in db() and destroyed when that thread exits, which closes
// that thread's connections.
thread_local ThreadConnections threadConnections;

// Run in this order by createSchema; indexes and triggers come after the tables they name, and
// every statement uses IF NOT EXISTS, so opening an existing file changes nothing.
const char *const schema[] = {
    R"(CREATE TABLE IF NOT EXISTS users (
        id INTEGER PRIMARY KEY,
        email TEXT NOT NULL UNIQUE,
        password_hash TEXT NOT NULL,
        first_name TEXT NOT NULL DEFAULT '',
        last_name TEXT NOT NULL DEFAULT '',
        phone TEXT,
        country TEXT,
        language TEXT NOT NULL DEFAULT 'AUTO',
        theme TEXT NOT NULL DEFAULT 'SYSTEM',
        is_platform_admin INTEGER NOT NULL DEFAULT 0,
        created_at TEXT NOT NULL,
        last_login_at TEXT))",
    R"(CREATE TABLE IF NOT EXISTS institutions (
        id INTEGER PRIMARY KEY,
        name TEXT NOT NULL,
        is_active INTEGER NOT NULL DEFAULT 1,
        question_support_enabled INTEGER NOT NULL DEFAULT 1,
        created_at TEXT NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS memberships (
        id INTEGER PRIMARY KEY,
        user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        institution_id INTEGER NOT NULL REFERENCES institutions(id) ON DELETE CASCADE,
        role TEXT NOT NULL CHECK (role IN ('OWNER','ADMIN','TEACHER')),
        created_at TEXT NOT NULL,
        UNIQUE (user_id, institution_id)))",
    "CREATE INDEX IF NOT EXISTS memberships_institution ON memberships(institution_id)",
    // Tokens are kept only as SHA-256 hashes; the clear text exists only in the answer that issues it.
    R"(CREATE TABLE IF NOT EXISTS tokens (
        hash TEXT PRIMARY KEY,
        user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        kind TEXT NOT NULL CHECK (kind IN ('access','refresh')),
        expires_at INTEGER NOT NULL))",
    "CREATE INDEX IF NOT EXISTS tokens_user ON tokens(user_id)",
    R"(CREATE TABLE IF NOT EXISTS terms (
        id INTEGER PRIMARY KEY,
        institution_id INTEGER NOT NULL REFERENCES institutions(id) ON DELETE CASCADE,
        name TEXT NOT NULL,
        is_current INTEGER NOT NULL DEFAULT 0,
        starts_on TEXT,
        ends_on TEXT))",
    "CREATE INDEX IF NOT EXISTS terms_institution ON terms(institution_id)",
    R"(CREATE TABLE IF NOT EXISTS grade_levels (
        id INTEGER PRIMARY KEY,
        institution_id INTEGER NOT NULL REFERENCES institutions(id) ON DELETE CASCADE,
        name TEXT NOT NULL,
        level INTEGER NOT NULL,
        UNIQUE (institution_id, level)))",
    R"(CREATE TABLE IF NOT EXISTS sections (
        id INTEGER PRIMARY KEY,
        institution_id INTEGER NOT NULL REFERENCES institutions(id) ON DELETE CASCADE,
        term_id INTEGER NOT NULL REFERENCES terms(id) ON DELETE CASCADE,
        grade_level_id INTEGER NOT NULL REFERENCES grade_levels(id),
        name TEXT NOT NULL,
        UNIQUE (term_id, name)))",
    "CREATE INDEX IF NOT EXISTS sections_institution ON sections(institution_id, term_id)",
    // search_key: Turkish-folded name, TCKN and number; sort_key: name in Turkish alphabetical order.
    R"(CREATE TABLE IF NOT EXISTS students (
        id INTEGER PRIMARY KEY,
        institution_id INTEGER NOT NULL REFERENCES institutions(id) ON DELETE CASCADE,
        term_id INTEGER NOT NULL REFERENCES terms(id),
        grade_level_id INTEGER NOT NULL REFERENCES grade_levels(id),
        section_id INTEGER REFERENCES sections(id) ON DELETE SET NULL,
        first_name TEXT NOT NULL,
        last_name TEXT NOT NULL,
        tckn TEXT,
        student_no TEXT,
        phone TEXT,
        login_phone TEXT,
        parent_name TEXT,
        parent_phone TEXT,
        search_key TEXT NOT NULL,
        sort_key TEXT NOT NULL,
        created_at TEXT NOT NULL,
        updated_at TEXT NOT NULL))",
    "CREATE INDEX IF NOT EXISTS students_list ON students(institution_id, sort_key, id)",
    "CREATE INDEX IF NOT EXISTS students_term ON students(institution_id, term_id, sort_key)",
    "CREATE INDEX IF NOT EXISTS students_grade ON students(institution_id, grade_level_id, sort_key)",
    "CREATE INDEX IF NOT EXISTS students_section ON students(section_id)",
    R"(CREATE UNIQUE INDEX IF NOT EXISTS students_tckn
        ON students(institution_id, term_id, tckn) WHERE tckn IS NOT NULL)",
    R"(CREATE UNIQUE INDEX IF NOT EXISTS students_number
        ON students(institution_id, term_id, student_no) WHERE student_no IS NOT NULL)",
    // Bumped by triggers on every change of an institution's students (the in-memory list index
    // compares it to know when its copy is stale, whoever made the change).
    R"(CREATE TABLE IF NOT EXISTS student_versions (
        institution_id INTEGER PRIMARY KEY,
        version INTEGER NOT NULL))",
    R"(CREATE TRIGGER IF NOT EXISTS students_version_insert AFTER INSERT ON students BEGIN
        INSERT INTO student_versions(institution_id, version) VALUES (NEW.institution_id, 1)
        ON CONFLICT(institution_id) DO UPDATE SET version = version + 1; END)",
    R"(CREATE TRIGGER IF NOT EXISTS students_version_update AFTER UPDATE ON students BEGIN
        INSERT INTO student_versions(institution_id, version) VALUES (NEW.institution_id, 1)
        ON CONFLICT(institution_id) DO UPDATE SET version = version + 1; END)",
    R"(CREATE TRIGGER IF NOT EXISTS students_version_delete AFTER DELETE ON students BEGIN
        INSERT INTO student_versions(institution_id, version) VALUES (OLD.institution_id, 1)
        ON CONFLICT(institution_id) DO UPDATE SET version = version + 1; END)",
    R"(CREATE TABLE IF NOT EXISTS exam_types (
        id INTEGER PRIMARY KEY,
        name TEXT NOT NULL,
        code TEXT UNIQUE))",
    R"(CREATE TABLE IF NOT EXISTS publishers (
        id INTEGER PRIMARY KEY,
        name TEXT NOT NULL UNIQUE))",
};

} // namespace

// The first Store gets serial 1 and so the prefix "tarvo-store-1-".
Store::Store(QString path)
    : m_path(std::move(path)), m_prefix(QStringLiteral("tarvo-store-%1-").arg(++storeSerial))
{
}

Store::~Store()
{
    // Connections of pool threads were closed when those threads ended; close this thread's own.
    const QString name = m_prefix + QString::number(quintptr(QThread::currentThreadId()));
    auto &names = threadConnections.names;
    for (auto it = names.begin(); it != names.end(); ++it) {
        if (*it == name) {
            {
                QSqlDatabase db = QSqlDatabase::database(name, false);
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
            // erase invalidates the iterator, so the loop must stop right after it.
            names.erase(it);
            break;
        }
    }
}

QSqlDatabase Store::db()
{
    // Prefix plus the numeric thread id, so each thread maps to its own named connection.
    const QString name = m_prefix + QString::number(quintptr(QThread::currentThreadId()));
    // The false argument returns the existing connection without reopening it.
    if (QSqlDatabase::contains(name))
        return QSqlDatabase::database(name, false);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(m_path);
    // A locked database is waited on for up to 10000 ms before a statement fails.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    // Recorded before open, so even a connection that fails to open is removed when the thread
    // ends.
    threadConnections.names.push_back(name);
    if (!db.open())
        throw HttpError(500, QStringLiteral("Veritabanı açılamadı."));
    QSqlQuery q(db);
    // SQLite keeps foreign_keys per connection, so each new connection must set it; the ON DELETE
    // CASCADE and SET NULL rules in the schema act only with it on.
    q.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    q.exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
    return db;
}

bool Store::open(QString *error)
{
    try {
        QSqlDatabase d = db();
        QSqlQuery q(d);
        // journal_mode is stored in the database file, so setting it once here covers the
        // connections other threads open later; a failure is reported instead of thrown.
        if (!q.exec(QStringLiteral("PRAGMA journal_mode = WAL"))) {
            if (error)
                *error = q.lastError().text();
            return false;
        }
        // Releases this statement before write starts its transaction on the same connection.
        q.finish();
        // All schema statements run in one transaction, so a failure partway leaves none of them
        // applied.
        write([&] { createSchema(); });
    } catch (const HttpError &e) {
        if (error)
            *error = e.message();
        return false;
    }
    return true;
}

void Store::createSchema()
{
    // A failing statement throws out of write, which rolls back, and open then catches the error.
    for (const char *statement : schema)
        exec(QString::fromUtf8(statement));
}

QSqlQuery Store::exec(const QString &sql, std::initializer_list<QVariant> values)
{
    // Copies the brace list into a QVariantList so both entry points share execList.
    return execList(sql, QVariantList(values));
}

QSqlQuery Store::execList(const QString &sql, const QVariantList &values)
{
    QSqlQuery q(db());
    // Preparing fails for invalid SQL or unknown tables and columns.
    if (!q.prepare(sql))
        throw HttpError(500, QStringLiteral("Sunucu hatası: sorgu hazırlanamadı."));
    // Values are bound in order, so the nth value fills the nth '?'.
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        const QString native = q.lastError().nativeErrorCode();
        // SQLITE_CONSTRAINT family: a uniqueness rule the caller did not check first.
        if (native == QLatin1String("19") || native.startsWith(QLatin1String("20")) || native == QLatin1String("2067")
            || native == QLatin1String("1555"))
            throw HttpError(409, QStringLiteral("Kayıt başka bir kayıtla çakışıyor."));
        throw HttpError(500, QStringLiteral("Sunucu hatası: veritabanı işlemi başarısız."));
    }
    // The query is positioned before its first row; callers read with next() or scalar().
    return q;
}

void Store::begin()
{
    QSqlQuery q(db());
    // IMMEDIATE takes the write lock at the start, waiting up to the busy timeout, so a busy
    // database yields 503 before any change runs instead of failing midway.
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
        throw HttpError(503, QStringLiteral("Veritabanı meşgul, lütfen tekrar deneyin."));
}

void Store::commit()
{
    QSqlQuery q(db());
    if (!q.exec(QStringLiteral("COMMIT")))
        throw HttpError(500, QStringLiteral("Sunucu hatası: değişiklik kaydedilemedi."));
}

void Store::rollback()
{
    QSqlQuery q(db());
    // The result is ignored: this runs on the error path of write, and throwing here would replace
    // the exception being rethrown.
    q.exec(QStringLiteral("ROLLBACK"));
}

QString Store::now()
{
    // UTC time as ISO 8601 text with seconds and a trailing Z, so stored timestamps sort as text.
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

QVariant scalar(QSqlQuery &q)
{
    // Reads only the first column of the first row.
    return q.next() ? q.value(0) : QVariant();
}

} // namespace tarvo::server
