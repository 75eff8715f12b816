#pragma once

#include <QHash>
#include <QString>
#include <QTranslator>

namespace tarvo {

// The interface language as a value: Turkish is the source text, English comes from one fixed dictionary.
class I18n {
public:
    explicit I18n(bool english = false) : m_english(english) {}

    bool english() const { return m_english; }
    // The English text when English is chosen and the dictionary has the exact text; otherwise `text`.
    QString t(const QString &text) const;

    static const QHash<QString, QString> &dictionary();

    friend bool operator==(const I18n &a, const I18n &b) { return a.m_english == b.m_english; }

private:
    bool m_english = false;
};

// Carries the current I18n to every widget: installed on the application, it answers `t` and a change
// of language reaches every widget as QEvent::LanguageChange, so each one re-renders its texts.
class I18nScope : public QTranslator {
    Q_OBJECT
public:
    explicit I18nScope(QObject *parent = nullptr);
    ~I18nScope() override;

    const I18n &i18n() const { return m_i18n; }
    // Installs this scope on the application (once) and switches the language. The same flag again
    // does nothing, so widgets are not re-rendered for nothing.
    void setI18n(const I18n &i18n);

    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override;

    // The context under which `t` looks texts up.
    static constexpr const char *kContext = "tarvo";

private:
    I18n m_i18n;
    bool m_installed = false;
};

// The lookup for localised texts: the current scope's translation, Turkish when no scope is installed.
QString t(const QString &text);

} // namespace tarvo
