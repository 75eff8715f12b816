/*
 * Isolates Qt settings and standard paths for tests, and reads the server program's path from the
 * environment.
 */
#include "test_env.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>

namespace tarvo::test {

void prepareTestEnvironment()
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("TarvoTest"));
    QCoreApplication::setApplicationName(QStringLiteral("tarvo-tests"));
    // Runs after the names are set, so it empties the test identity's settings.
    QSettings().clear();
}

QString serverBinary()
{
    // Empty when the variable is unset.
    return qEnvironmentVariable("TARVO_SERVER_BIN");
}

} // namespace tarvo::test
