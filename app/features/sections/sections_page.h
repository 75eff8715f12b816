#pragma once

#include <QDialog>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace tarvo {

class AppContext;
class AppTable;
class Follow;
class FilterSelect;
class PageScaffold;

// The dialog that creates a section or renames and regroups one. A section's term cannot change
// once it exists, so edit mode has no term field.
class SectionDialog : public QDialog {
    Q_OBJECT
public:
    struct Choice {
        QString id;
        QString name;
    };

    SectionDialog(bool editMode, QList<Choice> terms, QList<Choice> grades, QString name,
                  std::optional<QString> termId, std::optional<QString> gradeId, QWidget *parent = nullptr);

    QString name() const; // trimmed
    std::optional<QString> termId() const { return m_termId; }
    std::optional<QString> gradeId() const { return m_gradeId; }

    // Shows "Gerekli" under what is missing; true when everything holds.
    bool validate();

private:
    void setError(const QString &field, bool error);

    bool m_edit;
    std::optional<QString> m_termId;
    std::optional<QString> m_gradeId;
    QLineEdit *m_name;
    QComboBox *m_term = nullptr;
    QComboBox *m_grade;
};

// "/sections": the sections of one term with their student counts; managers create, change and
// delete them.
class SectionsPage : public QWidget {
    Q_OBJECT
public:
    explicit SectionsPage(AppContext &ctx, QWidget *parent = nullptr);
    ~SectionsPage() override;

    const std::optional<QString> &termId() const { return m_termId; }
    void setTerm(const QString &id);

    QCoro::Task<> edit(std::optional<QJsonObject> section);
    QCoro::Task<> remove(QJsonObject section);

protected:
    void changeEvent(QEvent *event) override;

private:
    void render();
    void renderActions();
    void renderBody();
    void renderTable(const QList<QJsonObject> &sections);
    void showBody(QWidget *view);

    AppContext &m_ctx;
    std::unique_ptr<Follow> m_termsWatch;
    std::unique_ptr<Follow> m_sectionsWatch;
    std::optional<QString> m_termId;

    PageScaffold *m_scaffold = nullptr;
    QPointer<QPushButton> m_create;
    FilterSelect *m_termFilter = nullptr;
    QWidget *m_bodyHost = nullptr;
    QPointer<QWidget> m_bodyView;
    QString m_bodyKind;
};

} // namespace tarvo
