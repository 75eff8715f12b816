#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace tarvo {

class AppContext;

// What the students, sections and grades screens read of the reference catalogs: the lists as
// far as they are known (empty while loading or after a failure) and a change signal.
class CatalogLink : public QObject {
    Q_OBJECT
public:
    struct Term {
        QString id;
        QString name;
        bool isCurrent = false;
    };
    struct Grade {
        QString id;
        QString name;
        int studentCount = 0;
    };

    CatalogLink(AppContext &ctx, QObject *parent = nullptr);

    QList<Term> terms() const;
    QList<Grade> grades() const;
    // Sections of a term (an empty id: all terms); asks for them the first time.
    QList<QJsonObject> sections(const QString &termId);

    // Load state of the grade and section lists, for pages that show them as their body.
    bool gradesReady() const;
    std::optional<QString> gradesError() const;
    bool sectionsReady(const QString &termId) const;
    std::optional<QString> sectionsError(const QString &termId) const;

    QCoro::Task<QList<Term>> awaitTerms();
    QCoro::Task<QList<Grade>> awaitGrades();
    // The term marked current, else the first, else none.
    QCoro::Task<std::optional<Term>> awaitCurrentTerm();

    void invalidateGrades();
    void invalidateSections();

Q_SIGNALS:
    void changed();

private:
    struct Lists;
    AppContext &m_ctx;
    std::shared_ptr<Lists> m_lists;
};

} // namespace tarvo
