/*
 * Builds the screens shown before the main panel: a sign-in page, a page for accounts that cannot
 * enter any institution, and a splash spinner. AuthFrame is the shell both real pages share. It is
 * a scrolled, centred card holding a brand row, a title and a subtitle, with a body each page
 * hands over through setContent. A mascot sits beside the card on wide windows and above it on
 * narrow ones, and the appearance bar floats at the top right. LoginPage checks its fields
 * locally, runs the session login in a detached coroutine and reports the outcome through a
 * QPointer-guarded callback. ServerDialog changes the server address, which is saved through the
 * server config and applied to the API client. BlockedPage redraws on every session change,
 * choosing its message and offering one switch button per active institution.
 */
#include "features/auth/auth_pages.h"

#include "core/api.h"
#include "core/appearance_bar.h"
#include "core/config.h"
#include "core/context.h"
#include "core/errors.h"
#include "core/flavor.h"
#include "core/i18n.h"
#include "core/mascot.h"
#include "core/session.h"
#include "core/theme.h"
#include "core/widgets.h"

#include <QAction>
#include <QBoxLayout>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVariantAnimation>

#include <QCoro/QCoroTask>

#include <exception>

namespace tarvo {

namespace {

// Window width, in logical pixels, at or above which arrange puts the greeting mascot beside the
// card; below it a small mascot goes above the card.
constexpr int kWideMin = 880;
// Upper bound of the card's fixed width. arrange clamps window width minus 48 into 240..420: a 500
// px window gives 452, so 420; a 260 px window gives 212, so 240.
constexpr int kCardMax = 420;

// A UserError gives its own message; any other exception gives what(), read as UTF-8. runLogin
// uses this for the line under the form.
QString errorText(const std::exception &e)
{
    if (const auto *user = dynamic_cast<const UserError *>(&e))
        return user->message();
    return QString::fromUtf8(e.what());
}

// Draws three quarters of a ring inside r, rotated by turn (0..1 of a revolution). Qt arc angles
// are in 1/16 degree and positive counterclockwise, so turn 0.25 gives a start of -1440, a quarter
// turn clockwise. The rect is inset by half the pen width so the stroke stays inside r. Painter
// state is saved and restored around it.
void paintArc(QPainter &p, const QRectF &r, double turn, const QColor &colour, double width)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(r.adjusted(width / 2, width / 2, -width / 2, -width / 2), qRound(-turn * 360 * 16), 270 * 16);
    p.restore();
}

// An endless 0→1 animation per second that repaints the owner at each step; the owner reads
// currentValue() as paintArc's turn. It is parented to the owner, so it dies with it, and it is
// left stopped.
QVariantAnimation *makeSpin(QWidget *owner)
{
    auto *spin = new QVariantAnimation(owner);
    spin->setStartValue(0.0);
    spin->setEndValue(1.0);
    spin->setDuration(1000);
    spin->setLoopCount(-1);
    QObject::connect(spin, &QVariantAnimation::valueChanged, owner, [owner] { owner->update(); });
    return spin;
}

enum class AuthGlyph { eye, eyeOff, server };

// Draws on a 40 px pixmap at ratio 2, so the icon is 20 logical pixels and stays sharp on dense
// screens. All coordinates below are in that 0–20 space.
QIcon authIcon(AuthGlyph glyph, const QColor &colour)
{
    QPixmap pm(QSize(40, 40));
    pm.setDevicePixelRatio(2.0);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (glyph) {
    case AuthGlyph::eye:
    // Both eye glyphs share the lid outline and pupil; eyeOff only adds the diagonal stroke across
    // them.
    case AuthGlyph::eyeOff: {
        QPainterPath lid;
        lid.moveTo(2.5, 10);
        lid.quadTo(10, 1.5, 17.5, 10);
        lid.quadTo(10, 18.5, 2.5, 10);
        p.drawPath(lid);
        p.drawEllipse(QPointF(10, 10), 2.8, 2.8);
        if (glyph == AuthGlyph::eyeOff)
            p.drawLine(QPointF(3.5, 16.5), QPointF(16.5, 3.5));
        break;
    }
    case AuthGlyph::server:
        p.drawRoundedRect(QRectF(3, 3.5, 14, 5.5), 1.5, 1.5);
        p.drawRoundedRect(QRectF(3, 11, 14, 5.5), 1.5, 1.5);
        // The pen is dropped and the brush set so the two status dots are filled, not outlined.
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(QPointF(6, 6.25), 1, 1);
        p.drawEllipse(QPointF(6, 13.75), 1, 1);
        break;
    }
    p.end();
    return QIcon(pm);
}

// A word-wrapped label styled by its text role; name, when given, is read as Latin-1 and becomes
// the object name that style sheets and lookups use.
QLabel *makeLabel(QWidget *parent, TextRole role, const char *name = nullptr)
{
    auto *label = new QLabel(parent);
    label->setWordWrap(true);
    setTextRole(label, role);
    if (name)
        label->setObjectName(QString::fromLatin1(name));
    return label;
}

// The large mascot with the flavour's greeting below it, for wide windows.
class MascotGreeting : public QWidget {
public:
    explicit MascotGreeting(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("mascotGreeting"));
        // 300 for the mascot plus 24 on each side. That inner margin is why arrange's 32 px
        // spacing shows as a 56 px gap.
        setFixedWidth(300 + 2 * 24);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);
        auto *mascot = new TarvoMascot(300, this);
        layout->addWidget(mascot, 0, Qt::AlignHCenter);
        m_text = new QLabel(this);
        m_text->setObjectName(QStringLiteral("greeting"));
        m_text->setWordWrap(true);
        m_text->setAlignment(Qt::AlignCenter);
        m_text->setFixedWidth(300);
        m_text->setContentsMargins(16, 12, 16, 12);
        m_text->setAttribute(Qt::WA_StyledBackground, true);
        layout->addWidget(m_text, 0, Qt::AlignHCenter);
        render();
    }

protected:
    void changeEvent(QEvent *event) override
    {
        // Language changes alter the translated greeting, and palette changes alter the accent
        // tint, so both redraw the label.
        if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
            render();
        QWidget::changeEvent(event);
    }

private:
    void render()
    {
        m_text->setText(t(brand().mascotGreeting));
        // The bubble is the accent colour at 10% opacity, written into the style sheet as
        // rgba(r,g,b,0.1), because the sheet is plain text and does not follow the palette by
        // itself.
        QColor tint = accentColor();
        tint.setAlphaF(0.10);
        m_text->setStyleSheet(QStringLiteral("background: rgba(%1,%2,%3,%4); border-radius: 14px; font-weight: 500;")
                                  .arg(tint.red())
                                  .arg(tint.green())
                                  .arg(tint.blue())
                                  .arg(tint.alphaF()));
    }

    QLabel *m_text;
};

} // namespace

// ---- BusyButton ------------------------------------------------------------------------------

BusyButton::BusyButton(QWidget *parent) : QPushButton(parent), m_spin(makeSpin(this)) {}

void BusyButton::setBusy(bool busy)
{
    // Repeating the same state is ignored, so the spinner is not restarted or stopped twice.
    if (busy == m_busy)
        return;
    m_busy = busy;
    // Busy also disables the button, so clicks cannot start a second action while one runs.
    setEnabled(!busy);
    if (busy)
        m_spin->start();
    else
        m_spin->stop();
    update();
}

void BusyButton::paintEvent(QPaintEvent *event)
{
    // When not busy the button paints as a normal push button, label included.
    if (!m_busy) {
        QPushButton::paintEvent(event);
        return;
    }
    // The frame without the label, then the white circle in its place.
    const QString label = text();
    {
        // The label is swapped out and back within this scope while the button's signals are
        // blocked, so text() is the label again before the arc is drawn.
        QSignalBlocker block(this);
        setText(QString());
        QPushButton::paintEvent(event);
        setText(label);
    }
    QPainter p(this);
    // A 20 px circle centred in the button, where the white 2.2 px arc turns with the spinner.
    const QRectF circle(width() / 2.0 - 10, height() / 2.0 - 10, 20, 20);
    paintArc(p, circle, m_spin->currentValue().toDouble(), Qt::white, 2.2);
}

// ---- AuthFrame -------------------------------------------------------------------------------

AuthFrame::AuthFrame(AppearanceController &appearance, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("authFrame"));
    // The scroll area and the appearance bar share cell 0,0 of this grid, so the bar overlaps the
    // scrolled content instead of taking its own row.
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);

    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The content tracks the viewport width and never scrolls sideways; tall content scrolls
    // vertically.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *scrolled = new QWidget(m_scroll);
    auto *outer = new QVBoxLayout(scrolled);
    // The 72 px top margin keeps the card below the floating bar.
    outer->setContentsMargins(24, 72, 24, 32);
    m_center = new QWidget(scrolled);
    m_centerLayout = new QBoxLayout(QBoxLayout::LeftToRight, m_center);
    m_centerLayout->setContentsMargins(0, 0, 0, 0);
    // Equal stretches centre the mascot-and-card group vertically when the window is taller than
    // it.
    outer->addStretch(1);
    outer->addWidget(m_center, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    m_scroll->setWidget(scrolled);
    grid->addWidget(m_scroll, 0, 0);

    m_card = new QFrame(m_center);
    m_card->setObjectName(QStringLiteral("authCard"));
    // The filter catches the card's LayoutRequest events so fitCard can recompute its height after
    // any content change.
    m_card->installEventFilter(this);
    markCard(m_card);
    m_cardLayout = new QVBoxLayout(m_card);
    m_cardLayout->setContentsMargins(28, 28, 28, 24);
    m_cardLayout->setSpacing(0);

    auto *brandRow = new QHBoxLayout;
    brandRow->setSpacing(12);
    brandRow->addWidget(new BrandLogo(38, m_card));
    auto *product = new QLabel(brand().title, m_card);
    product->setObjectName(QStringLiteral("productTitle"));
    product->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 16px;"));
    brandRow->addWidget(product, 1);
    m_cardLayout->addLayout(brandRow);
    m_cardLayout->addSpacing(22);
    m_title = makeLabel(m_card, TextRole::title, "authTitle");
    m_cardLayout->addWidget(m_title);
    m_cardLayout->addSpacing(6);
    m_subtitle = makeLabel(m_card, TextRole::muted, "authSubtitle");
    m_cardLayout->addWidget(m_subtitle);
    m_cardLayout->addSpacing(22);

    // The look-and-language bar floats over the top right corner, above everything else.
    auto *barHolder = new QWidget(this);
    auto *barLayout = new QHBoxLayout(barHolder);
    barLayout->setContentsMargins(0, 16, 16, 0);
    barLayout->addWidget(new AppearanceBar(appearance, barHolder));
    // Aligned top-right in the shared cell; raise() stacks it above the scroll area so it is drawn
    // and clicked on top.
    grid->addWidget(barHolder, 0, 0, Qt::AlignTop | Qt::AlignRight);
    barHolder->raise();
}

void AuthFrame::setTitle(const QString &title) { m_title->setText(title); }
void AuthFrame::setSubtitle(const QString &subtitle) { m_subtitle->setText(subtitle); }

void AuthFrame::setContent(QWidget *content)
{
    // The old body is scheduled for deletion rather than deleted at once. The new one is
    // reparented into the card, which then owns it, and is appended below the title lines.
    if (m_content)
        m_content->deleteLater();
    m_content = content;
    content->setParent(m_card);
    m_cardLayout->addWidget(content);
}

void AuthFrame::resizeEvent(QResizeEvent *event)
{
    // Every resize re-clamps the card width and may swap the wide and narrow arrangements.
    QWidget::resizeEvent(event);
    arrange();
}

bool AuthFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_card && event->type() == QEvent::LayoutRequest)
        fitCard();
    // Events are only observed here, never consumed.
    return QWidget::eventFilter(watched, event);
}

void AuthFrame::fitCard()
{
    // Box layouts size the card from its size hint, which ignores that wrapped texts need more lines
    // at the card's fixed width; ask for the height at that width instead.
    const int h = m_cardLayout->totalHeightForWidth(m_card->width());
    // A zero height means no answer. Writing the minimum only when it differs avoids setting the
    // same value on every layout pass.
    if (h > 0 && h != m_card->minimumHeight())
        m_card->setMinimumHeight(h);
}

void AuthFrame::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
}

void AuthFrame::arrange()
{
    const int w = width();
    // The card width is set first, because fitCard measures text wrapping at that width.
    m_card->setFixedWidth(qMin(kCardMax, qMax(240, w - 48)));
    fitCard();
    const int wide = w >= kWideMin ? 1 : 0;
    // The center layout is rebuilt only when the wide/narrow side differs from the last
    // arrangement; plain resizes stop here.
    if (wide == m_wide)
        return;
    m_wide = wide;
    // takeAt removes only layout items; the card survives and is re-added below. The old mascot
    // widget is deleted outright.
    while (m_centerLayout->count() > 0)
        delete m_centerLayout->takeAt(0);
    if (m_mascotArea)
        delete m_mascotArea;
    if (wide) {
        m_mascotArea = new MascotGreeting(m_center);
        m_centerLayout->setDirection(QBoxLayout::LeftToRight);
        // Wide windows use 32 px spacing, 56 px visible with the greeting's inner margins, and
        // narrow windows 12 px. Both center the two widgets on the cross axis.
        m_centerLayout->setSpacing(56 - 24);
        m_centerLayout->addWidget(m_mascotArea, 0, Qt::AlignVCenter);
        m_centerLayout->addWidget(m_card, 0, Qt::AlignVCenter);
    } else {
        m_mascotArea = new TarvoMascot(140, m_center);
        m_centerLayout->setDirection(QBoxLayout::TopToBottom);
        m_centerLayout->setSpacing(20 - 8);
        m_centerLayout->addWidget(m_mascotArea, 0, Qt::AlignHCenter);
        m_centerLayout->addWidget(m_card, 0, Qt::AlignHCenter);
    }
    // A child created after its parent is already visible stays hidden until shown explicitly.
    m_mascotArea->show();
}

// ---- ServerDialog ----------------------------------------------------------------------------

ServerDialog::ServerDialog(const QString &address, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("serverDialog"));
    setWindowTitle(QStringLiteral("Sunucu adresi"));
    setModal(true);
    setFixedWidth(380);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 20);
    layout->setSpacing(0);
    auto *title = new QLabel(QStringLiteral("Sunucu adresi"), this);
    title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 600;"));
    layout->addWidget(title);
    layout->addSpacing(12);
    auto *text = makeLabel(this, TextRole::muted);
    text->setText(QStringLiteral("Sunucu adresi. Alan adı veya IP yazmanız yeterli (ör. panel.kurumunuz.com). "
                                 "Şifreli bağlantı için başına https:// ekleyin."));
    layout->addWidget(text);
    layout->addSpacing(16);
    auto *label = makeLabel(this, TextRole::smallMuted);
    label->setText(QStringLiteral("Adres"));
    layout->addWidget(label);
    layout->addSpacing(4);
    m_address = new QLineEdit(address, this);
    m_address->setObjectName(QStringLiteral("serverAddress"));
    m_address->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
    label->setBuddy(m_address);
    layout->addWidget(m_address);
    layout->addSpacing(20);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto *reset = new QPushButton(QStringLiteral("Varsayılana dön"), this);
    reset->setObjectName(QStringLiteral("serverDefault"));
    setButtonKind(reset, ButtonKind::text);
    auto *cancel = new QPushButton(QStringLiteral("İptal"), this);
    cancel->setObjectName(QStringLiteral("serverCancel"));
    setButtonKind(cancel, ButtonKind::text);
    auto *save = new QPushButton(QStringLiteral("Kaydet"), this);
    save->setObjectName(QStringLiteral("serverSave"));
    setButtonKind(save, ButtonKind::filled);
    save->setDefault(true);
    buttons->addWidget(reset);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    layout->addLayout(buttons);

    // "Varsayılana dön" accepts with an empty string, not the field's text. runServerDialog passes
    // it to saveServerOverride like any other answer.
    connect(reset, &QPushButton::clicked, this, [this] {
        m_result = QString();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(save, &QPushButton::clicked, this, [this] {
        // Save accepts with the field text exactly as typed; trimming or parsing is left to the
        // server config.
        m_result = m_address->text();
        accept();
    });
}

// ---- LoginPage -------------------------------------------------------------------------------

LoginPage::LoginPage(AppContext &ctx, QWidget *parent) : QWidget(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("loginPage"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_frame = new AuthFrame(ctx.appearance(), this);
    root->addWidget(m_frame);

    // Created without a parent; setContent reparents it into the card.
    auto *content = new QWidget;
    auto *form = new QVBoxLayout(content);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(0);

    m_emailLabel = makeLabel(content, TextRole::smallMuted, "emailLabel");
    form->addWidget(m_emailLabel);
    form->addSpacing(4);
    m_email = new QLineEdit(content);
    m_email->setObjectName(QStringLiteral("email"));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    m_emailLabel->setBuddy(m_email);
    form->addWidget(m_email);
    m_emailError = makeLabel(content, TextRole::danger, "emailError");
    m_emailError->setStyleSheet(QStringLiteral("font-size: 12px; padding-top: 4px;"));
    form->addWidget(m_emailError);
    form->addSpacing(14);

    m_passwordLabel = makeLabel(content, TextRole::smallMuted, "passwordLabel");
    form->addWidget(m_passwordLabel);
    form->addSpacing(4);
    m_password = new QLineEdit(content);
    m_password->setObjectName(QStringLiteral("password"));
    m_password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    m_passwordLabel->setBuddy(m_password);
    // The trailing action inside the password field toggles visibility; render sets its icon and
    // tooltip.
    m_eye = m_password->addAction(QIcon(), QLineEdit::TrailingPosition);
    m_eye->setObjectName(QStringLiteral("togglePassword"));
    form->addWidget(m_password);
    m_passwordError = makeLabel(content, TextRole::danger, "passwordError");
    m_passwordError->setStyleSheet(QStringLiteral("font-size: 12px; padding-top: 4px;"));
    form->addWidget(m_passwordError);
    form->addSpacing(14);

    m_error = makeLabel(content, TextRole::danger, "error");
    form->addWidget(m_error);
    form->addSpacing(4);

    m_signIn = new BusyButton(content);
    m_signIn->setObjectName(QStringLiteral("signIn"));
    setButtonKind(m_signIn, ButtonKind::filled);
    form->addWidget(m_signIn);
    form->addSpacing(16);

    m_note = makeLabel(content, TextRole::smallMuted, "note");
    m_note->setAlignment(Qt::AlignHCenter);
    form->addWidget(m_note);
    form->addSpacing(16);

    auto *divider = new QFrame(content);
    divider->setObjectName(QStringLiteral("divider"));
    divider->setFixedHeight(1);
    divider->setAttribute(Qt::WA_StyledBackground, true);
    form->addWidget(divider);
    form->addSpacing(8);

    m_server = new QPushButton(content);
    m_server->setObjectName(QStringLiteral("serverButton"));
    setButtonKind(m_server, ButtonKind::text);
    m_server->setCursor(Qt::PointingHandCursor);
    form->addWidget(m_server, 0, Qt::AlignHCenter);

    m_frame->setContent(content);

    connect(m_eye, &QAction::triggered, this, [this] {
        m_passwordHidden = !m_passwordHidden;
        render();
    });
    // Enter in the password field submits. Enter in the email field only moves focus to the
    // password field. That connection's receiver is the password field, so it goes away with it.
    connect(m_password, &QLineEdit::returnPressed, this, [this] { submit(); });
    connect(m_email, &QLineEdit::returnPressed, m_password, [this] { m_password->setFocus(); });
    connect(m_signIn, &QPushButton::clicked, this, [this] { submit(); });
    connect(m_server, &QPushButton::clicked, this, [this] { serverDialog(); });
    render();
}

void LoginPage::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        render();
    QWidget::changeEvent(event);
}

// Rebuilds every text, icon and error state from the page's fields. It runs after each state
// change and on language or palette change, so the icons are redrawn in the current muted colour.
void LoginPage::render()
{
    m_frame->setTitle(t(QStringLiteral("Giriş Yap")));
    m_frame->setSubtitle(t(brand().loginSubtitle));
    m_emailLabel->setText(t(QStringLiteral("E-posta")));
    m_passwordLabel->setText(t(QStringLiteral("Şifre")));
    m_signIn->setText(t(QStringLiteral("Giriş Yap")));
    m_signIn->setBusy(m_loading);
    m_note->setText(t(QStringLiteral("Hesabınız yok mu? Kurum hesapları uygulama yöneticisi tarafından açılır.")));

    // While hidden, the action shows the open eye (reveal); while shown, the crossed eye (hide).
    m_password->setEchoMode(m_passwordHidden ? QLineEdit::Password : QLineEdit::Normal);
    const AppColors &c = colors(this);
    m_eye->setIcon(authIcon(m_passwordHidden ? AuthGlyph::eye : AuthGlyph::eyeOff, c.muted));
    m_eye->setToolTip(m_passwordHidden ? QStringLiteral("Şifreyi göster") : QStringLiteral("Şifreyi gizle"));

    // Field errors stay hidden until the first submit attempt sets m_validated, so a fresh form
    // shows none. The tests match submit's: "a@b" passes the email check, and a 5-character
    // password fails.
    const bool emailBad = m_validated && !m_email->text().contains(QLatin1Char('@'));
    const bool passwordBad = m_validated && m_password->text().size() < 6;
    m_emailError->setText(t(QStringLiteral("Geçerli bir e-posta girin")));
    m_emailError->setVisible(emailBad);
    setFieldError(m_email, emailBad);
    m_passwordError->setText(t(QStringLiteral("En az 6 karakter")));
    m_passwordError->setVisible(passwordBad);
    setFieldError(m_password, passwordBad);

    // The line under the form shows the last login failure and is hidden when there is none.
    m_error->setText(m_errorText.value_or(QString()));
    m_error->setVisible(m_errorText.has_value());

    // Reread on each render, so the button shows the new address as soon as the server dialog's
    // callback redraws.
    m_server->setText(QStringLiteral("Sunucu: ") + m_ctx.serverConfig().effectiveServerUrl());
    m_server->setIcon(authIcon(AuthGlyph::server, c.muted));
    m_server->setStyleSheet(QStringLiteral("font-size: 12px; font-weight: 400; color: %1;").arg(c.muted.name()));
    // The divider has no field of its own, so it is found by object name to recolour it with the
    // theme border.
    if (auto *divider = findChild<QFrame *>(QStringLiteral("divider")))
        divider->setStyleSheet(QStringLiteral("background: %1;").arg(c.border.name()));
}

namespace {
// Awaits the login and turns a std::exception into its message, leaving nullopt on success. done
// runs only while the page still exists.
QCoro::Task<> runLogin(QPointer<LoginPage> page, SessionController *session, QString email, QString password,
                       std::function<void(std::optional<QString>)> done)
{
    std::optional<QString> error;
    try {
        co_await session->login(email, password);
    } catch (const std::exception &e) {
        error = errorText(e);
    }
    if (page)
        done(error);
}
} // namespace

void LoginPage::submit()
{
    // Ignored while a login is pending, so repeated Enter presses or clicks send one request.
    if (m_loading)
        return;
    m_validated = true;
    // Validation reads the raw email, but the trimmed email is sent; the password is sent
    // untouched.
    const bool valid = m_email->text().contains(QLatin1Char('@')) && m_password->text().size() >= 6;
    if (!valid) {
        render();
        return;
    }
    m_loading = true;
    m_errorText.reset();
    render();
    // Both the coroutine and the callback hold a QPointer, so a page destroyed mid-login is never
    // touched. The callback stores the outcome, clears the busy state and redraws.
    QPointer<LoginPage> self(this);
    runLogin(self, &m_ctx.session(), m_email->text().trimmed(), m_password->text(),
             [self](std::optional<QString> error) {
                 if (!self)
                     return;
                 self->m_errorText = std::move(error);
                 self->m_loading = false;
                 self->render();
             });
}

namespace {
QCoro::Task<> runServerDialog(QPointer<LoginPage> page, AppContext *ctx, std::function<void()> done)
{
    // Deleted by hand after reading its answer (not delete-on-close).
    auto *dialog = new ServerDialog(ctx->serverConfig().effectiveServerUrl(), page);
    QPointer<ServerDialog> guard(dialog);
    co_await openDialog(dialog);
    if (!guard)
        co_return;
    // A dialog closed without an answer leaves everything as it was.
    const std::optional<QString> result = dialog->answer();
    dialog->deleteLater();
    if (!result)
        co_return;
    try {
        // The normalised address returned by the config is what the API client switches to.
        const QString address = ctx->serverConfig().saveServerOverride(*result);
        ctx->api().setBaseUrl(address);
    } catch (const std::exception &) {
        // An address that cannot be parsed changes nothing.
        co_return;
    }
    if (page)
        done();
}
} // namespace

void LoginPage::serverDialog()
{
    QPointer<LoginPage> self(this);
    // After a successful change, the old login error no longer applies and is cleared, and the
    // redraw shows the new server on the button.
    runServerDialog(self, &m_ctx, [self] {
        if (!self)
            return;
        self->m_errorText.reset();
        self->render();
    });
}

// ---- BlockedPage -----------------------------------------------------------------------------

BlockedPage::BlockedPage(AppContext &ctx, QWidget *parent) : QWidget(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("blockedPage"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_frame = new AuthFrame(ctx.appearance(), this);
    root->addWidget(m_frame);

    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    m_switches = new QWidget(content);
    m_switchLayout = new QVBoxLayout(m_switches);
    m_switchLayout->setContentsMargins(0, 0, 0, 0);
    m_switchLayout->setSpacing(10);
    layout->addWidget(m_switches);
    m_retry = new QPushButton(content);
    m_retry->setObjectName(QStringLiteral("retry"));
    setButtonKind(m_retry, ButtonKind::text);
    layout->addWidget(m_retry);
    m_signOut = new QPushButton(content);
    m_signOut->setObjectName(QStringLiteral("signOut"));
    setButtonKind(m_signOut, ButtonKind::filled);
    layout->addWidget(m_signOut);
    m_frame->setContent(content);

    SessionController *session = &ctx.session();
    // Failures (server unreachable) leave the page as it is, without a message.
    connect(m_retry, &QPushButton::clicked, this, [session] {
        // Each coroutine lambda is called immediately and takes the session as a parameter, not a
        // capture, so its frame keeps its own copy of the pointer after the temporary lambda ends.
        [](SessionController *s) -> QCoro::Task<> {
            try {
                co_await s->refreshMe();
            } catch (const std::exception &) {
            }
        }(session);
    });
    connect(m_signOut, &QPushButton::clicked, this, [session] {
        [](SessionController *s) -> QCoro::Task<> {
            try {
                co_await s->logout();
            } catch (const std::exception &) {
            }
        }(session);
    });
    // Any session change, such as a refresh, a switch or a sign-out, redraws the message and the
    // switch buttons.
    connect(session, &SessionController::changed, this, [this] { render(); });
    render();
}

void BlockedPage::changeEvent(QEvent *event)
{
    // Only language changes trigger a redraw; palette changes do not.
    if (event->type() == QEvent::LanguageChange)
        render();
    QWidget::changeEvent(event);
}

void BlockedPage::render()
{
    const SessionState &state = m_ctx.session().state();
    QList<InstitutionRef> institutions;
    std::optional<InstitutionRef> selected;
    try {
        if (state.me)
            institutions = state.me->institutions();
        // Reading the selected institution happens inside the try as well, so a malformed list
        // yields neither institutions nor a selection.
        selected = state.institution();
    } catch (const std::exception &) {
        // A malformed membership list reads as none.
    }
    // Message order matters. A suspended selected institution wins. Then comes a platform admin
    // with no memberships. Anything else reads as "not found", including an admin who does have
    // institutions.
    const bool suspended = selected && !selected->isActive;
    const bool platformAdmin = state.me && state.me->isPlatformAdmin();

    if (suspended) {
        m_frame->setTitle(QStringLiteral("Kurum hesabı askıda"));
        m_frame->setSubtitle(QStringLiteral("\"") + selected->name +
                             QStringLiteral("\" kurumunun erişimi uygulama yöneticisi tarafından durduruldu. "
                                            "Verileriniz silinmedi; erişimin yeniden açılması için uygulama "
                                            "yöneticisiyle iletişime geçin."));
    } else if (platformAdmin && institutions.isEmpty()) {
        m_frame->setTitle(QStringLiteral("Bu bir yönetici hesabı"));
        m_frame->setSubtitle(QStringLiteral("Kurum hesapları ayrı yönetim uygulaması \"Tarvo Yönetici\" "
                                            "üzerinden yönetilir; lütfen o uygulamayla giriş yapın."));
    } else {
        m_frame->setTitle(QStringLiteral("Kurum bulunamadı"));
        m_frame->setSubtitle(QStringLiteral("Hesabınız henüz bir kuruma bağlı değil. Kurumunuzun yöneticisinden "
                                            "sizi eklemesini isteyin."));
    }

    // Later, not now: this may run inside a switch button's own click.
    while (auto *item = m_switchLayout->takeAt(0)) {
        if (auto *w = item->widget()) {
            // Hidden now so the old buttons vanish at once, even though deletion waits for the
            // event loop.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    SessionController *session = &m_ctx.session();
    // One button per active membership; inactive ones get none, and the holder is hidden when no
    // button was added.
    for (const InstitutionRef &inst : institutions) {
        if (!inst.isActive)
            continue;
        auto *button = new QPushButton(inst.name + QStringLiteral(" paneline geç"), m_switches);
        // The object name carries the institution id, giving one name per membership.
        button->setObjectName(QStringLiteral("switch_") + inst.id);
        setButtonKind(button, ButtonKind::outlined);
        // The id is copied out of the loop variable so the connected lambda owns its value.
        const QString id = inst.id;
        connect(button, &QPushButton::clicked, this, [session, id] {
            [](SessionController *s, QString target) -> QCoro::Task<> {
                try {
                    co_await s->switchInstitution(target);
                } catch (const std::exception &) {
                }
            }(session, id);
        });
        m_switchLayout->addWidget(button);
    }
    m_switches->setVisible(m_switchLayout->count() > 0);
    // The fixed buttons are retitled on every render, so language changes reach them too.
    m_retry->setText(t(QStringLiteral("Tekrar dene")));
    m_signOut->setText(t(QStringLiteral("Çıkış Yap")));
}

// ---- SplashPage ------------------------------------------------------------------------------

SplashPage::SplashPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("splashPage"));
    auto *layout = new QVBoxLayout(this);
    // The splash is only the centred progress circle; it has no state of its own.
    layout->addWidget(new Loading(this), 0, Qt::AlignCenter);
}

} // namespace tarvo
