/*
 * Implements the two interface languages from one fixed Turkish-to-English dictionary, shared by
 * I18n::t and by the I18nScope translator. The free t() goes through QCoreApplication::translate
 * with the scope's context, so the installed translators are asked, and the scope answers only
 * when English is active. setI18n installs the scope the first time and later sends
 * LanguageChange, on which widgets call t again. A text missing from the dictionary stays Turkish.
 */
#include "core/i18n.h"

#include <QCoreApplication>
#include <QEvent>

#include <cstring>

namespace tarvo {

const QHash<QString, QString> &I18n::dictionary()
{
    // Keys must equal the Turkish source text exactly, including case and punctuation, because
    // lookup is a plain hash find. The static table is built once, on the first call.
    static const QHash<QString, QString> dict = {
        {QStringLiteral("Öğrenciler"), QStringLiteral("Students")},
        {QStringLiteral("Şubeler"), QStringLiteral("Sections")},
        {QStringLiteral("Sınıflar"), QStringLiteral("Grades")},
        {QStringLiteral("Ölçme & Değerlendirme"), QStringLiteral("Assessment")},
        {QStringLiteral("Denemelerim"), QStringLiteral("My Exams")},
        {QStringLiteral("Deneme Havuzu"), QStringLiteral("Exam Pool")},
        {QStringLiteral("Optikler"), QStringLiteral("Optical Forms")},
        {QStringLiteral("İstatistikler"), QStringLiteral("Statistics")},
        {QStringLiteral("Raporlar"), QStringLiteral("Reports")},
        {QStringLiteral("Profil"), QStringLiteral("Profile")},
        {QStringLiteral("Ayarlar"), QStringLiteral("Settings")},
        {QStringLiteral("Genel"), QStringLiteral("General")},
        {QStringLiteral("Hizmet Ayarları"), QStringLiteral("Service Settings")},
        {QStringLiteral("Kullanıcılar"), QStringLiteral("Users")},
        {QStringLiteral("Aylık Bülten"), QStringLiteral("Monthly Bulletin")},
        {QStringLiteral("Sıkça Sorulan Sorular"), QStringLiteral("FAQ")},
        {QStringLiteral("Çıkış Yap"), QStringLiteral("Sign Out")},
        {QStringLiteral("Görünüm"), QStringLiteral("Appearance")},
        {QStringLiteral("Dil"), QStringLiteral("Language")},
        {QStringLiteral("E-posta"), QStringLiteral("Email")},
        {QStringLiteral("Şifre"), QStringLiteral("Password")},
        {QStringLiteral("Geçerli bir e-posta girin"), QStringLiteral("Enter a valid email")},
        {QStringLiteral("En az 6 karakter"), QStringLiteral("At least 6 characters")},
        {QStringLiteral("Kurum paneline giriş yapın."), QStringLiteral("Sign in to your institution panel.")},
        {QStringLiteral("Yönetim paneline giriş yapın."), QStringLiteral("Sign in to the admin panel.")},
        {QStringLiteral("Merhaba! Ben Tarvo. Öğrencilerinin gelişimini birlikte takip edelim."),
         QStringLiteral("Hi! I'm Tarvo. Let's track your students' progress together.")},
        {QStringLiteral("Hesabınız yok mu? Kurum hesapları uygulama yöneticisi tarafından açılır."),
         QStringLiteral("Don't have an account? Institution accounts are opened by the application administrator.")},
        {QStringLiteral("Arayüz dili"), QStringLiteral("Interface language")},
        {QStringLiteral("Tekrar dene"), QStringLiteral("Try again")},
        {QStringLiteral("Açık"), QStringLiteral("Light")},
        {QStringLiteral("Koyu"), QStringLiteral("Dark")},
        {QStringLiteral("Sistem"), QStringLiteral("System")},
        {QStringLiteral("Otomatik"), QStringLiteral("Automatic")},
        {QStringLiteral("Ara"), QStringLiteral("Search")},
        {QStringLiteral("Kaydet"), QStringLiteral("Save")},
        {QStringLiteral("İptal"), QStringLiteral("Cancel")},
        {QStringLiteral("Sil"), QStringLiteral("Delete")},
        {QStringLiteral("Düzenle"), QStringLiteral("Edit")},
        {QStringLiteral("Giriş Yap"), QStringLiteral("Sign In")},
        {QStringLiteral("Kayıt Ol"), QStringLiteral("Sign Up")},
        {QStringLiteral("Önceki"), QStringLiteral("Previous")},
        {QStringLiteral("Sonraki"), QStringLiteral("Next")},
        {QStringLiteral("Kayıt bulunamadı."), QStringLiteral("No records found.")},
        {QStringLiteral("Tüm Sınıflar"), QStringLiteral("All Grades")},
        {QStringLiteral("Tüm Dönemler"), QStringLiteral("All Terms")},
        {QStringLiteral("Tüm Sınavlar"), QStringLiteral("All Exams")},
        {QStringLiteral("Tüm Yayınevleri"), QStringLiteral("All Publishers")},
        {QStringLiteral("Excel İndir"), QStringLiteral("Download Excel")},
        {QStringLiteral("Yeni Kayıt Oluştur"), QStringLiteral("New Student")},
        {QStringLiteral("Şube Oluştur"), QStringLiteral("New Section")},
        {QStringLiteral("Sonuç Yükle"), QStringLiteral("Upload Results")},
        {QStringLiteral("Katılım"), QStringLiteral("Participation")},
        {QStringLiteral("Sonuçlar"), QStringLiteral("Results")},
        {QStringLiteral("Cevap Anahtarı"), QStringLiteral("Answer Key")},
        {QStringLiteral("Kurumlar"), QStringLiteral("Institutions")},
        {QStringLiteral("Dosyalar"), QStringLiteral("Files")},
        {QStringLiteral("Bildirimler"), QStringLiteral("Notifications")},
        {QStringLiteral("Uygulandı"), QStringLiteral("Applied")},
        {QStringLiteral("Planlandı"), QStringLiteral("Planned")},
        {QStringLiteral("Hazır"), QStringLiteral("Ready")},
        {QStringLiteral("Hazırlanıyor"), QStringLiteral("Preparing")},
    };
    return dict;
}

QString I18n::t(const QString &text) const
{
    if (!m_english)
        return text;
    const auto &dict = dictionary();
    const auto it = dict.constFind(text);
    // Unknown text falls back to the Turkish input rather than to an empty string.
    return it == dict.constEnd() ? text : it.value();
}

I18nScope::I18nScope(QObject *parent) : QTranslator(parent) {}

I18nScope::~I18nScope()
{
    // Removal is attempted only when installation succeeded.
    if (m_installed)
        QCoreApplication::removeTranslator(this);
}

void I18nScope::setI18n(const I18n &i18n)
{
    // On the first call the value is stored before installing, because installation at once sends
    // LanguageChange and translate must already see the new language. If installation fails,
    // m_installed stays false and the next call tries again.
    if (!m_installed) {
        m_i18n = i18n;
        // Installing sends LanguageChange to every widget by itself.
        m_installed = QCoreApplication::installTranslator(this);
        return;
    }
    // Equality compares only the English flag, so choosing the same language twice returns here
    // without sending any event.
    if (m_i18n == i18n)
        return;
    m_i18n = i18n;
    if (auto *app = QCoreApplication::instance()) {
        // This is the same event that installation sends to the application object, so the change
        // reaches widgets by the same path.
        QEvent ev(QEvent::LanguageChange);
        QCoreApplication::sendEvent(app, &ev);
    }
}

QString I18nScope::translate(const char *context, const char *sourceText, const char *, int) const
{
    // Returning an empty string means no answer, so Qt asks other translators or keeps the source
    // text. With English on, t("Kaydet") arrives here under context "tarvo" and gets "Save".
    if (!m_i18n.english() || !context || std::strcmp(context, kContext) != 0)
        return {};
    // The source text arrives as UTF-8 because the free t() encodes it that way; keys with Turkish
    // letters match only after this decode.
    const QString source = QString::fromUtf8(sourceText);
    const auto &dict = I18n::dictionary();
    const auto it = dict.constFind(source);
    return it == dict.constEnd() ? QString() : it.value();
}

QString t(const QString &text)
{
    // No scope installed: the text stays Turkish.
    const QByteArray utf8 = text.toUtf8();
    return QCoreApplication::translate(I18nScope::kContext, utf8.constData());
}

} // namespace tarvo
