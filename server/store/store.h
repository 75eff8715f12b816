#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <initializer_list>
#include <type_traits>

namespace tarvo::server {

// SQLite through Qt Sql. A QSqlDatabase may only be used on the thread that opened it,
// so every thread (the HTTP pool's workers included) gets a connection of its own.
class Store
{
public:
    explicit Store(QString path);
    ~Store();
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    // Opens the calling thread's connection and creates the schema; false when the file cannot be used.
    bool open(QString *error = nullptr);

    QSqlDatabase db();

    // Runs a statement with positional values; throws HttpError(500) on failure.
    QSqlQuery exec(const QString &sql, std::initializer_list<QVariant> values = {});
    // Same, for a value list built at run time.
    QSqlQuery execList(const QString &sql, const QVariantList &values);

    // Every change runs inside one immediate transaction: committed whole or not at all.
    template <typename F>
    auto write(F &&change)
    {
        begin();
        try {
            if constexpr (std::is_void_v<decltype(change())>) {
                change();
                commit();
            } else {
                auto result = change();
                commit();
                return result;
            }
        } catch (...) {
            rollback();
            throw;
        }
    }

    static QString now();

private:
    void begin();
    void commit();
    void rollback();
    void createSchema();

    QString m_path;
    QString m_prefix;
};

// The single value of the first row, or an invalid QVariant when there is no row.
QVariant scalar(QSqlQuery &q);

} // namespace tarvo::server
