#pragma once

#include "core/api.h"
#include "core/json.h"

#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class QLabel;
class QTimer;
class QPushButton;
class QToolButton;

namespace tarvo {

class AppContext;
class AppTable;
class Follow;
class FilterSelect;
class NarrowWatch;
class PageScaffold;
class SearchField;
template <typename T> class FutureView;

// Upper case the Turkish way: "i" becomes "İ" and "ı" becomes "I"; the rest by the ordinary rules.
struct TrUpper {
    static QString toLocaleUpperCaseTr(const QString &text);
};

// "/students": the institution's students page by page, with search, grade level and term filters,
// Excel export for everyone, and creating, editing, deleting and importing for managers.
class StudentsPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageSize = 25;

    explicit StudentsPage(AppContext &ctx, QWidget *parent = nullptr);
    ~StudentsPage() override;

    // The filters, as the page sends them.
    const QString &q() const { return m_q; }
    const std::optional<QString> &gradeLevelId() const { return m_gradeLevelId; }
    const std::optional<QString> &termId() const { return m_termId; }
    int page() const { return m_page; }
    bool busy() const { return m_busy; }

    void setSearch(const QString &q);
    void setGradeLevel(const std::optional<QString> &id);
    void setTerm(const std::optional<QString> &id);
    void setPage(int page);

    QCoro::Task<> edit(std::optional<QJsonObject> student);
    QCoro::Task<> remove(QJsonObject student);
    QCoro::Task<> exportExcel();
    QCoro::Task<> downloadTemplate();
    QCoro::Task<> importExcel();

protected:
    void changeEvent(QEvent *event) override;

private:
    void load();
    Query listQuery() const;
    Query filterQuery() const;
    QWidget *buildList(const Paged &paged);
    void renderTable();
    void renderActions();
    void renderFilters();
    void renderTexts();
    void openRowMenu(const QJsonObject &student, QWidget *anchor, const QRect &area);
    void setBusy(bool busy);
    QCoro::Task<> showImportResult(QJsonValue result);

    AppContext &m_ctx;
    std::unique_ptr<Follow> m_gradesWatch;
    std::unique_ptr<Follow> m_termsWatch;
    NarrowWatch *m_narrow;

    QString m_q;
    std::optional<QString> m_gradeLevelId;
    std::optional<QString> m_termId;
    int m_page = 1;
    bool m_busy = false;
    std::optional<Paged> m_shown;

    PageScaffold *m_scaffold = nullptr;
    QPointer<QToolButton> m_excelMenu;
    QPointer<QPushButton> m_export;
    QPointer<QPushButton> m_create;
    QTimer *m_spin = nullptr;
    int m_spinAngle = 0;
    SearchField *m_search = nullptr;
    FilterSelect *m_gradeFilter = nullptr;
    FilterSelect *m_termFilter = nullptr;
    FutureView<Paged> *m_body = nullptr;
    QPointer<AppTable> m_table;
};

} // namespace tarvo
