#pragma once

#include <QColor>
#include <QIcon>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

class QBoxLayout;
class QComboBox;
class QDialog;
class QFontMetrics;
class QLabel;
class QPainter;
class QPushButton;
class QStackedLayout;
class QTimer;

// Feedback, confirmation and small shared views used by every page.
namespace tarvo {

class AppContext;

// ---- Width breakpoint ------------------------------------------------------------------------

inline constexpr int kNarrowWidth = 720;

// True when the view's window is narrower than 720 logical pixels.
bool isNarrow(const QWidget *view);

// Tells a view when its window crosses the narrow breakpoint (follows the view into a new window).
class NarrowWatch : public QObject {
    Q_OBJECT
public:
    explicit NarrowWatch(QWidget *view);
    bool narrow() const { return m_narrow; }

Q_SIGNALS:
    void changed(bool narrow);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void hookWindow();
    void update();

    QWidget *m_view;
    QPointer<QWidget> m_window;
    bool m_narrow = false;
};

// ---- Colours and glyphs shared by the painted components -------------------------------------

// The colours a painted component needs, taken from the view's theme.
struct Look {
    QColor text, muted, border, subtle, selected, card, background, accent, onAccent;
    QColor success, successBg, info, infoBg, warning, warningBg, danger, dangerBg;
};
Look lookOf(const QWidget *view);

// Small line icons, drawn so they follow the theme colours and need no image files.
enum class Glyph {
    chevronDown, chevronLeft, chevronRight, chevronUpDown, arrowUp, arrowDown, arrowUpDown,
    search, copy, check, error, info
};
// `text` cut with an ellipsis to `width`; unchanged when it fits (elidedText alone cuts texts that
// fit exactly).
QString elide(const QFontMetrics &metrics, const QString &text, int width);

void paintGlyph(QPainter &painter, const QRectF &rect, Glyph glyph, const QColor &color);
QIcon glyphIcon(Glyph glyph, const QColor &color, int size = 16);
// A square icon of `size` logical pixels at the screen's pixel ratio, drawn by `paint` on a
// transparent, antialiased canvas.
QIcon paintedIcon(int size, const std::function<void(QPainter &)> &paint);

// ---- Toasts -----------------------------------------------------------------------------------

// Shows `text` at the bottom of the view's window, replacing any toast shown there.
// Error toasts use the danger colour and stay 5 s, others 3 s. Without a view nothing happens.
void toast(QWidget *view, const QString &text, bool error = false);

// The text a failure shows: a UserError's Turkish message, another exception's what().
QString failureText(const std::exception &error);
QString unknownFailureText();

namespace detail {
template <typename T> struct TaskValue;
template <typename T> struct TaskValue<QCoro::Task<T>> { using type = T; };
} // namespace detail

// What run gives: the result (std::nullopt after a failure); for a void action, whether it succeeded.
template <typename T>
using RunResult = std::conditional_t<std::is_void_v<T>, bool, std::optional<T>>;

// Awaits `task`. Success: the optional success toast, and the result. Any failure at all: an error
// toast with its text and std::nullopt (false for a void task); nothing escapes. Toasts are shown
// only while `view` still exists.
//     co_await run(this, app.api().del(path), QStringLiteral("Öğrenci silindi"));
template <typename T>
QCoro::Task<RunResult<T>> run(QWidget *view, QCoro::Task<T> task, std::optional<QString> success = std::nullopt)
{
    QPointer<QWidget> alive(view);
    QString failure;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            if (success && alive)
                toast(alive, *success);
            co_return true;
        } else {
            T result = co_await std::move(task);
            if (success && alive)
                toast(alive, *success);
            co_return std::optional<T>(std::move(result));
        }
    } catch (const std::exception &e) {
        failure = failureText(e);
    } catch (...) {
        failure = unknownFailureText();
    }
    if (alive)
        toast(alive, failure, true);
    if constexpr (std::is_void_v<T>)
        co_return false;
    else
        co_return std::nullopt;
}

// The same for an action of several steps: a callable giving a QCoro::Task, kept alive while it runs.
// GCC 12 destroys a capturing lambda that is written inside a co_await expression twice, so name it:
//     auto send = [this, body]() -> QCoro::Task<QJsonValue> { ... };
//     const auto result = co_await run(this, send, QStringLiteral("Kaydedildi"));
template <typename Action>
auto run(QWidget *view, Action action, std::optional<QString> success = std::nullopt)
    -> QCoro::Task<RunResult<typename detail::TaskValue<std::invoke_result_t<Action>>::type>>
{
    using T = typename detail::TaskValue<std::invoke_result_t<Action>>::type;
    QCoro::Task<T> task = action();
    co_return co_await run<T>(view, std::move(task), std::move(success));
}

// Opens `dialog` window-modal and waits for it to close. Resumes once: with its result when it
// finishes, or with QDialog::Rejected when it is destroyed first (its page went away with it). The
// caller deletes the dialog afterwards (not WA_DeleteOnClose).
QCoro::Task<int> openDialog(QDialog *dialog);

// Asks a yes/no question in a modal dialog (object name "confirmDialog"). The dialog is dismissed
// by "İptal", Escape or closing it, all of which give false.
QCoro::Task<bool> confirm(QWidget *view, QString message, QString title, bool danger = true,
                          QString ok = QStringLiteral("Sil"));

// Puts `text` on the clipboard, then the toast "Kopyalandı" while the view exists.
QCoro::Task<> copyText(AppContext &app, QWidget *view, QString text);

// ---- Views ------------------------------------------------------------------------------------

// A progress circle, 26 px with a 2.5 px stroke, centred.
class Loading : public QWidget {
    Q_OBJECT
public:
    explicit Loading(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer *m_timer;
    int m_angle = 0;
};

// A failure, centred: error icon, its text and, with a retry action, the button "Tekrar dene".
class ErrorView : public QWidget {
    Q_OBJECT
public:
    explicit ErrorView(const QString &error, std::function<void()> onRetry = {}, QWidget *parent = nullptr);
    QString error() const;

private:
    QLabel *m_text;
};

// Shows a pending computation: Loading until the first answer, then the builder's view or an ErrorView
// with the retry action. A newer computation replaces an older one, but what is on screen stays until
// the newer one answers (answers of replaced computations are dropped).
class FutureViewBase : public QWidget {
    Q_OBJECT
public:
    explicit FutureViewBase(std::function<void()> onRetry, QWidget *parent = nullptr);

    enum class State { loading, error, content };
    State state() const { return m_state; }
    QWidget *content() const { return m_content; }

Q_SIGNALS:
    void stateChanged();

protected:
    void showContent(QWidget *content);
    void showError(const QString &error);
    int nextGeneration() { return ++m_generation; }
    bool isCurrent(int generation) const { return generation == m_generation; }

private:
    void replace(QWidget *view, State state);

    std::function<void()> m_onRetry;
    QStackedLayout *m_stack;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_shown;
    State m_state = State::loading;
    int m_generation = 0;
};

template <typename T>
class FutureView : public FutureViewBase {
public:
    using Builder = std::function<QWidget *(const T &)>;

    explicit FutureView(Builder builder, std::function<void()> onRetry = {}, QWidget *parent = nullptr)
        : FutureViewBase(std::move(onRetry), parent)
        , m_builder(std::move(builder))
    {
    }

    // Follows `task` from now on; an earlier task's answer is ignored when it arrives.
    void setFuture(QCoro::Task<T> &&task) { watch(std::move(task), nextGeneration()); }

private:
    static bool isNone(const T &value)
    {
        if constexpr (requires { value.has_value(); })
            return !value.has_value();
        else
            return false;
    }

    QCoro::Task<> watch(QCoro::Task<T> task, int generation)
    {
        QPointer<FutureViewBase> self(this);
        std::optional<T> value;
        QString failure;
        bool failed = false;
        try {
            value.emplace(co_await std::move(task));
        } catch (const std::exception &e) {
            failed = true;
            failure = failureText(e);
        } catch (...) {
            failed = true;
            failure = unknownFailureText();
        }
        if (!self || !isCurrent(generation))
            co_return;
        if (failed)
            showError(failure);
        else if (!isNone(*value))
            showContent(m_builder(*value));
    }

    Builder m_builder;
};

// A text with a copy button; "—" without a value.
class CopyValue : public QWidget {
    Q_OBJECT
public:
    CopyValue(AppContext &app, const std::optional<QString> &value, QWidget *parent = nullptr);
};

// A card with a label (and an optional hint icon and icon), an optional sub line and a large figure.
class StatCard : public QWidget {
    Q_OBJECT
public:
    StatCard(const QString &label, const QString &value, const QString &sub = {}, const QString &hint = {},
             QWidget *icon = nullptr, QWidget *parent = nullptr);
    void setValue(const QString &value);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_value;
};

// One settings line: title and subtitle at the left, the control at the right, a line under it.
class SettingRow : public QWidget {
    Q_OBJECT
public:
    SettingRow(const QString &title, const QString &subtitle, QWidget *trailing, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A labelled form field: the caption (the field's buddy) above the field and a hidden danger label
// for its message under it, named name + "Label", name and name + "Error".
QWidget *formField(const QString &name, const QString &label, QWidget *field, QWidget *parent = nullptr);

// A drop-down whose list rows follow the style sheet (its default row painter ignores it).
QComboBox *makeComboBox(QWidget *parent = nullptr);

// A dialog's last row: "İptal" (text style, rejects the dialog) and "Kaydet" (filled, the default
// button) at the right of `layout`. Returns "Kaydet" for the caller to connect.
QPushButton *addCancelSaveRow(QDialog *dialog, QBoxLayout *layout);

// A dialog's heading line: its title at 20 px, semibold.
QLabel *dialogHeading(const QString &title, QWidget *parent);

} // namespace tarvo
