#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

namespace tarvo {

class AppContext;
class Follow;
class PageScaffold;

// "/grades": a read-only overview of the grade levels that have students, with their counts.
class GradesPage : public QWidget {
    Q_OBJECT
public:
    explicit GradesPage(AppContext &ctx, QWidget *parent = nullptr);
    ~GradesPage() override;

protected:
    void changeEvent(QEvent *event) override;

private:
    void render();

    AppContext &m_ctx;
    std::unique_ptr<Follow> m_grades;
    PageScaffold *m_scaffold;
    QWidget *m_bodyHost;
    QPointer<QWidget> m_bodyView;
    QString m_bodyKind;
};

} // namespace tarvo
