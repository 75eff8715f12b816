#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tarvo::server {

// A workbook of one sheet: a bold header row, then the rows, every cell written as text
// (so identity numbers keep their digits). Empty on failure.
struct SheetPart
{
    QString name;
    QStringList headers;
    QList<QStringList> rows;
    QList<double> widths;
};
QByteArray writeWorkbook(const QList<SheetPart> &sheets);

// One row of the first sheet with its 1-based row number in the workbook.
struct SheetRow
{
    int number = 0;
    QStringList cells; // by column, A = 0; missing cells are empty texts
};

// Reads the first worksheet of an .xlsx (zip of XML parts). nullopt when it is not a workbook.
// Limits guard against archives that unpack to huge parts.
std::optional<QList<SheetRow>> readFirstSheet(const QByteArray &xlsx, int maxRows);

} // namespace tarvo::server
