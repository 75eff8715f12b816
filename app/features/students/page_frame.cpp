/*
 * Lays out a page as a 64 px header row, then a one-pixel rule, then the body taking the remaining
 * height. The header holds the translated title, which takes the spare width, followed by the
 * action widgets. The untranslated title is kept so the header can be retranslated when the
 * language changes.
 */
#include "features/students/page_frame.h"

#include "core/i18n.h"
#include "core/theme.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tarvo {

PageFrame::PageFrame(QString title, QList<QWidget *> actions, QWidget *body, QWidget *parent)
    : QWidget(parent)
    , m_title(std::move(title))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *header = new QWidget(this);
    header->setFixedHeight(64);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(8);
    m_label = new QLabel(t(m_title), header);
    m_label->setObjectName(QStringLiteral("pageTitle"));
    QFont f = m_label->font();
    f.setPixelSize(17);
    f.setWeight(QFont::Medium);
    m_label->setFont(f);
    row->addWidget(m_label, 1);
    // Actions are reparented into the header and placed after the stretching title, so they line
    // up at the right in the order given.
    for (QWidget *a : actions) {
        a->setParent(header);
        row->addWidget(a);
    }
    layout->addWidget(header);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    // The rule's colour is read from the theme once, here; changeEvent only updates the title.
    line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(colors(this).border.name()));
    layout->addWidget(line);
    body->setParent(this);
    layout->addWidget(body, 1);
}

void PageFrame::changeEvent(QEvent *event)
{
    // Re-applies t() to the stored source title, so the label follows the current language.
    if (event->type() == QEvent::LanguageChange)
        m_label->setText(t(m_title));
    QWidget::changeEvent(event);
}

} // namespace tarvo
