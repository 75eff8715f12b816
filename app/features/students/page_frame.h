#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;

namespace tarvo {

// Interim page header (title and actions) until the shared page frame is in place.
class PageFrame : public QWidget {
    Q_OBJECT
public:
    PageFrame(QString title, QList<QWidget *> actions, QWidget *body, QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;

private:
    QString m_title;
    QLabel *m_label;
};

} // namespace tarvo
