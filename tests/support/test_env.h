#pragma once

#include <QString>

namespace tarvo::test {

// Isolates a test process: QStandardPaths test mode (settings and data folders of their own),
// and a fresh QSettings identity, so no test reads or writes a real user's preferences.
void prepareTestEnvironment();

// Path of the tarvo-server program built next to the tests (end-to-end tests start it).
QString serverBinary();

} // namespace tarvo::test
