#pragma once

#include <QDialog>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QValidator>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tarvo {

class AppContext;

// The Turkish national identity number rule: eleven digits, the first not 0, two check digits.
bool validTckn(const QString &text);
// A mobile number as the server stores it: ten digits starting with 5.
bool validMobile(const QString &text);

// Accepts only decimal digits, at most `max` of them. Other characters are dropped rather than the
// whole edit refused, so pasting "0532 123 45 67" keeps its digits.
class DigitsValidator : public QValidator {
    Q_OBJECT
public:
    explicit DigitsValidator(int max, QObject *parent = nullptr);
    State validate(QString &input, int &pos) const override;

private:
    int m_max;
};

// One entry of a drop-down of the form (a term, a grade level or a section).
struct FormChoice {
    QString id;
    QString name;
    bool isCurrent = false; // terms: the running term
    QString gradeLevelId;   // sections: their grade level
};

// The modal dialog that creates a student (no record) or edits one. The lists of its drop-downs
// come from outside (the catalogs); the dialog asks for the sections of a term through
// `sectionsWanted` and re-renders whenever a list changes.
class StudentForm : public QDialog {
    Q_OBJECT
public:
    StudentForm(AppContext &ctx, std::optional<QJsonObject> student, QWidget *parent = nullptr);

    bool editMode() const { return m_edit; }

    void setTerms(QList<FormChoice> terms);
    void setGrades(QList<FormChoice> grades);
    // The sections of `termId`; lists of other terms are ignored.
    void setSections(const QString &termId, QList<FormChoice> sections);

    std::optional<QString> termId() const { return m_termId; }
    std::optional<QString> gradeId() const { return m_gradeId; }
    std::optional<QString> sectionId() const { return m_sectionId; }
    bool saving() const { return m_saving; }
    // Closing is refused while a save runs: its answer would otherwise reach nobody, and a success
    // would go unseen (the list not reloaded, the student perhaps entered twice).
    void reject() override;

    // Checks every field and shows the messages; true when everything holds.
    bool validate();
    // The request body: exactly the eleven members the server expects, null for empty optional ones.
    QJsonObject body() const;

    // Validates, then creates or updates the student; closes with Accepted when the server took it.
    QCoro::Task<> save();

Q_SIGNALS:
    void sectionsWanted(const QString &termId); // empty: no term chosen
    void savingChanged(bool saving);

private:
    QLineEdit *addText(const QString &name, const QString &label, int row, int column, int digits = 0);
    QComboBox *addCombo(const QString &name, const QString &label, int row, int column);
    void render();
    void renderSections();
    void fitHeight();
    void setSaving(bool saving);
    void setError(const QString &name, const QString &message);

    AppContext &m_ctx;
    QJsonObject m_student;
    bool m_edit;

    QList<FormChoice> m_terms;
    QList<FormChoice> m_grades;
    QList<FormChoice> m_sections; // of m_sectionsTerm
    QString m_sectionsTerm;

    std::optional<QString> m_termId;
    std::optional<QString> m_gradeId;
    std::optional<QString> m_sectionId;
    bool m_saving = false;

    QGridLayout *m_grid = nullptr;
    QLineEdit *m_first = nullptr;
    QLineEdit *m_last = nullptr;
    QComboBox *m_term = nullptr;
    QComboBox *m_grade = nullptr;
    QComboBox *m_section = nullptr;
    QLineEdit *m_no = nullptr;
    QLineEdit *m_tckn = nullptr;
    QLineEdit *m_loginPhone = nullptr;
    QLineEdit *m_phone = nullptr;
    QLineEdit *m_parent = nullptr;
    QLineEdit *m_parentPhone = nullptr;
    QPushButton *m_saveButton = nullptr;
};

// Opens the student form modally over `parent`; true when the student was saved, else nothing.
QCoro::Task<std::optional<bool>> showStudentForm(AppContext &ctx, QWidget *parent,
                                                 std::optional<QJsonObject> student = std::nullopt);

} // namespace tarvo
