#pragma once

#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <optional>

class QBoxLayout;
class QLabel;
class QLineEdit;
class QAction;
class QScrollArea;
class QVariantAnimation;
class QVBoxLayout;

namespace tarvo {

class AppContext;
class AppearanceController;
struct SessionState;

// A push button that can show a small progress circle instead of its label.
class BusyButton : public QPushButton {
    Q_OBJECT
public:
    explicit BusyButton(QWidget *parent = nullptr);
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_busy = false;
    QString m_label;
    QVariantAnimation *m_spin;
};

// The framed card layout shared by the login and blocked pages: look-and-language bar at the top
// right, the mascot (with its greeting on wide windows) and the card with brand row, title,
// subtitle and content.
class AuthFrame : public QWidget {
    Q_OBJECT
public:
    AuthFrame(AppearanceController &appearance, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setSubtitle(const QString &subtitle);
    void setContent(QWidget *content);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void arrange();
    void fitCard();

    QScrollArea *m_scroll;
    QWidget *m_center;
    QBoxLayout *m_centerLayout;
    QWidget *m_card;
    QVBoxLayout *m_cardLayout;
    QLabel *m_title;
    QLabel *m_subtitle;
    QLabel *m_greeting = nullptr;
    QPointer<QWidget> m_mascotArea;
    QPointer<QWidget> m_content;
    int m_wide = -1; // -1 before the first arrangement
};

// The server address dialog: returns "" for "Varsayılana dön", the typed text for "Kaydet", and
// nothing when cancelled.
class ServerDialog : public QDialog {
    Q_OBJECT
public:
    ServerDialog(const QString &address, QWidget *parent = nullptr);
    std::optional<QString> answer() const { return m_result; }

private:
    QLineEdit *m_address;
    std::optional<QString> m_result;
};

class LoginPage : public QWidget {
    Q_OBJECT
public:
    LoginPage(AppContext &ctx, QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void render();
    void submit();
    void serverDialog();

    AppContext &m_ctx;
    AuthFrame *m_frame;
    QLabel *m_emailLabel;
    QLineEdit *m_email;
    QLabel *m_emailError;
    QLabel *m_passwordLabel;
    QLineEdit *m_password;
    QAction *m_eye;
    QLabel *m_passwordError;
    QLabel *m_error;
    BusyButton *m_signIn;
    QLabel *m_note;
    QPushButton *m_server;

    bool m_loading = false;
    bool m_passwordHidden = true;
    bool m_validated = false; // field messages show after the first submit
    std::optional<QString> m_errorText;
};

class BlockedPage : public QWidget {
    Q_OBJECT
public:
    BlockedPage(AppContext &ctx, QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;

private:
    void render();

    AppContext &m_ctx;
    AuthFrame *m_frame;
    QWidget *m_switches;
    QVBoxLayout *m_switchLayout;
    QPushButton *m_retry;
    QPushButton *m_signOut;
};

// Fills the moment in which the session is being restored at start.
class SplashPage : public QWidget {
    Q_OBJECT
public:
    explicit SplashPage(QWidget *parent = nullptr);
};

} // namespace tarvo
