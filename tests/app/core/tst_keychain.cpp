/*
 * Exercises KeychainSecureStorage and TokenStore against a live Secret Service, blocking on each
 * asynchronous call with await so the steps run in order. roundTrip covers write, overwrite, read
 * and remove of one key with non-ASCII text. tokenStoreSurvivesRestart writes through one storage
 * object and reads through a fresh one, which shows the values are kept in the keychain and not
 * only in memory.
 */
#include "core/platform.h"
#include "core/session.h"

#include "await.h"
#include "test_env.h"

#include <QTest>

using namespace tarvo;
using tarvo::test::await;

// Runs against the real Secret Service (a private dbus session with an unlocked gnome-keyring).
class TestKeychain : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { tarvo::test::prepareTestEnvironment(); }

    void roundTrip()
    {
        // Every storage object here uses the same service name, so each one sees the entries the
        // others wrote.
        KeychainSecureStorage storage(QStringLiteral("Tarvo Eğitmen test"));
        await(storage.write("access", "erişim-ğüşiöç"));
        QCOMPARE(await(storage.read("access")), std::optional<QString>("erişim-ğüşiöç"));
        await(storage.write("access", "ikinci"));
        QCOMPARE(await(storage.read("access")), std::optional<QString>("ikinci"));
        await(storage.remove("access"));
        QCOMPARE(await(storage.read("access")), std::nullopt);
        await(storage.remove("access")); // removing a missing key is not an error
    }

    void tokenStoreSurvivesRestart()
    {
        {
            // This scope destroys the first storage and store before the new ones read, which
            // simulates a restart.
            KeychainSecureStorage storage(QStringLiteral("Tarvo Eğitmen test"));
            TokenStore tokens(storage);
            await(tokens.save(QString("a1"), QString("r1")));
            await(tokens.setInstitution(QString("i1")));
        }
        KeychainSecureStorage storage(QStringLiteral("Tarvo Eğitmen test"));
        TokenStore tokens(storage);
        await(tokens.load());
        QCOMPARE(tokens.accessToken(), std::optional<QString>("a1"));
        QCOMPARE(tokens.refreshToken(), std::optional<QString>("r1"));
        QCOMPARE(tokens.institutionId(), std::optional<QString>("i1"));

        // clear() drops both tokens but keeps the institution id, as the reloaded store shows.
        await(tokens.clear());
        TokenStore reloaded(storage);
        await(reloaded.load());
        QCOMPARE(reloaded.accessToken(), std::nullopt);
        QCOMPARE(reloaded.refreshToken(), std::nullopt);
        QCOMPARE(reloaded.institutionId(), std::optional<QString>("i1"));
        // Setting the institution to nullopt clears the last entry this test wrote, so later runs
        // start without it.
        await(tokens.setInstitution(std::nullopt));
    }
};

QTEST_GUILESS_MAIN(TestKeychain)
#include "tst_keychain.moc"
