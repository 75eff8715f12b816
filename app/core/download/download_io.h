#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

namespace tarvo {

class UrlLauncher;

// Replaces the characters no file system accepts in a name (\ / : * ? " < > |) by "_".
QString sanitizeFileName(const QString &name);

// The name with " (n)" before its extension; a name whose only full stop is its first character
// has no extension, so the counter goes at its end.
QString numberedFileName(const QString &name, int n);

// The user's downloads folder, else the documents folder.
QString downloadsFolder();

// Only documents the panel expects are handed to the default application; anything else is saved
// and shown by its path, because opening an unknown file type can run code.
bool isExpectedDocument(const QString &fileName);

// Writes `bytes` under the sanitised `name` in `folder` (the downloads folder when empty), numbered
// when the name is taken, and opens an expected document with its default application (the outcome
// of opening is ignored). Returns the full path with the platform's separators. The file is written
// off the UI thread; a write failure throws UserError.
QCoro::Task<QString> saveAndOpen(UrlLauncher &launcher, QByteArray bytes, QString name, QString folder = {});

} // namespace tarvo
