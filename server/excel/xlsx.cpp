/*
 * Writes multi-sheet .xlsx workbooks through libxlsxwriter, and reads back the first worksheet of
 * an uploaded one with minizip and QXmlStreamReader. Both directions go through a temporary file,
 * because each library works on a path. Reading loads the shared-string table, finds the first
 * sheet's part through workbook.xml and its relationships, then streams that sheet's cells into
 * rows. Each part is capped at 64 MiB unpacked, columns past index 255 are dropped, and reading
 * stops just past maxRows rows.
 */
#include "excel/xlsx.h"

#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QXmlStreamReader>

#include <minizip/unzip.h>
#include <xlsxwriter.h>

#include <cmath>

namespace tarvo::server {

QByteArray writeWorkbook(const QList<SheetPart> &sheets)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return {};
    // The workbook is built in a file inside a temporary directory, read back whole, and removed
    // with the directory when it goes out of scope.
    const QByteArray path = dir.filePath(QStringLiteral("book.xlsx")).toLocal8Bit();
    lxw_workbook *book = workbook_new(path.constData());
    if (!book)
        return {};
    lxw_format *bold = workbook_add_format(book);
    format_set_bold(bold);
    lxw_format *text = workbook_add_format(book);
    // "@" is the spreadsheet Text number format. It is set as the column default below, so values
    // typed into these columns later also stay text; columns without a given width get 16.
    format_set_num_format(text, "@");
    for (const SheetPart &part : sheets) {
        lxw_worksheet *sheet = workbook_add_worksheet(book, part.name.toUtf8().constData());
        for (int c = 0; c < part.headers.size(); ++c) {
            const double width = c < part.widths.size() ? part.widths[c] : 16;
            worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), width, text);
            worksheet_write_string(sheet, 0, lxw_col_t(c), part.headers[c].toUtf8().constData(), bold);
        }
        for (int r = 0; r < part.rows.size(); ++r) {
            const QStringList &row = part.rows[r];
            for (int c = 0; c < row.size(); ++c) {
                // Headers go in row 0 and data from row 1. Empty cells are not written at all.
                if (!row[c].isEmpty())
                    worksheet_write_string(sheet, lxw_row_t(r + 1), lxw_col_t(c), row[c].toUtf8().constData(), text);
            }
        }
    }
    if (workbook_close(book) != LXW_NO_ERROR)
        return {};
    QFile f(QString::fromLocal8Bit(path));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

namespace {

constexpr qint64 maxPartBytes = 64 * 1024 * 1024;

class Zip
{
public:
    explicit Zip(const QString &path) : m_zip(unzOpen64(path.toLocal8Bit().constData())) {}
    ~Zip()
    {
        if (m_zip)
            unzClose(m_zip);
    }
    bool ok() const { return m_zip != nullptr; }

    std::optional<QByteArray> read(const QString &name)
    {
        if (unzLocateFile(m_zip, name.toUtf8().constData(), 1) != UNZ_OK)
            return std::nullopt;
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK
            || info.uncompressed_size > quint64(maxPartBytes))
            return std::nullopt;
        if (unzOpenCurrentFile(m_zip) != UNZ_OK)
            return std::nullopt;
        QByteArray out;
        char buf[65536];
        int n = 0;
        while ((n = unzReadCurrentFile(m_zip, buf, sizeof buf)) > 0) {
            out.append(buf, n);
            if (out.size() > maxPartBytes) { // the declared size lied
                unzCloseCurrentFile(m_zip);
                return std::nullopt;
            }
        }
        // unzReadCurrentFile returns 0 at the end of the entry and a negative value on error, so
        // only a clean end plus a successful close yields data.
        const bool good = unzCloseCurrentFile(m_zip) == UNZ_OK && n == 0;
        if (!good)
            return std::nullopt;
        return out;
    }

private:
    unzFile m_zip;
};

// Turns the letters of a cell reference into a 0-based column: "C5" → 3 → 2, "AB12" → 1·26 + 2 =
// 28 → 27. No leading letter gives −1, as does a run past 16384, which also keeps the arithmetic
// from overflowing.
int columnIndex(QStringView ref)
{
    int col = 0;
    bool any = false;
    for (QChar c : ref) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) {
            col = col * 26 + (c.unicode() - 'A' + 1);
            any = true;
        } else {
            break;
        }
        if (col > 16384)
            return -1;
    }
    return any ? col - 1 : -1;
}

// Numbers come back as text: 12345678950, or 1.234567895E10 from some writers.
QString numberText(const QString &raw)
{
    // Plain digit strings pass untouched. "1.234567895E10" becomes "12345678950", while "12.5",
    // "1e20" and non-numbers stay as written.
    if (!raw.contains(QLatin1Char('E')) && !raw.contains(QLatin1Char('e')) && !raw.contains(QLatin1Char('.')))
        return raw;
    bool ok = false;
    const double d = raw.toDouble(&ok);
    if (ok && std::isfinite(d) && std::fabs(d) < 1e15 && d == std::floor(d))
        return QString::number(d, 'f', 0);
    return raw;
}

QStringList sharedStrings(const QByteArray &xml)
{
    QStringList out;
    QXmlStreamReader r(xml);
    QString current;
    bool inSi = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            // Each <si> yields one entry in order, so the list index is the number that a sheet
            // cell of type "s" refers to. Rich-text runs inside one <si> are joined.
            if (r.name() == QLatin1String("si")) {
                inSi = true;
                current.clear();
            } else if (inSi && r.name() == QLatin1String("t")) {
                current += r.readElementText();
            } else if (r.name() == QLatin1String("rPh")) {
                r.skipCurrentElement(); // phonetic hints are not part of the text
            }
        } else if (r.isEndElement() && r.name() == QLatin1String("si")) {
            out << current;
            inSi = false;
        }
    }
    return out;
}

QString firstSheetPath(Zip &zip)
{
    const QString fallback = QStringLiteral("xl/worksheets/sheet1.xml");
    const auto workbook = zip.read(QStringLiteral("xl/workbook.xml"));
    const auto rels = zip.read(QStringLiteral("xl/_rels/workbook.xml.rels"));
    if (!workbook || !rels)
        return fallback;
    QString relId;
    QXmlStreamReader w(*workbook);
    while (!w.atEnd() && relId.isEmpty()) {
        w.readNext();
        // Only the first <sheet> is used: the loop stops once its id is known. The attribute's
        // local name "id" matches r:id.
        if (w.isStartElement() && w.name() == QLatin1String("sheet")) {
            for (const QXmlStreamAttribute &a : w.attributes()) {
                if (a.name() == QLatin1String("id"))
                    relId = a.value().toString();
            }
        }
    }
    QXmlStreamReader rr(*rels);
    while (!rr.atEnd()) {
        rr.readNext();
        if (rr.isStartElement() && rr.name() == QLatin1String("Relationship")
            && rr.attributes().value(QLatin1String("Id")) == relId) {
            QString target = rr.attributes().value(QLatin1String("Target")).toString();
            // Absolute targets are taken from the archive root, and relative ones are resolved
            // against xl/. Any target containing .. falls back to the usual first-sheet path.
            if (target.startsWith(QLatin1Char('/')))
                return target.mid(1);
            if (target.contains(QLatin1String("..")))
                return fallback;
            return QStringLiteral("xl/") + target;
        }
    }
    return fallback;
}

} // namespace

std::optional<QList<SheetRow>> readFirstSheet(const QByteArray &xlsx, int maxRows)
{
    QTemporaryFile file;
    // flush makes every byte reach the file before minizip opens it by name.
    if (!file.open() || file.write(xlsx) != xlsx.size() || !file.flush())
        return std::nullopt;
    Zip zip(file.fileName());
    if (!zip.ok())
        return std::nullopt;
    QStringList strings;
    // The shared-string part is optional. Without it, cells of type "s" read as empty.
    if (const auto shared = zip.read(QStringLiteral("xl/sharedStrings.xml")))
        strings = sharedStrings(*shared);
    const auto sheet = zip.read(firstSheetPath(zip));
    if (!sheet)
        return std::nullopt;

    QList<SheetRow> rows;
    QXmlStreamReader r(*sheet);
    SheetRow row;
    bool inRow = false;
    int nextRowNumber = 1;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == QLatin1String("row")) {
            inRow = true;
            row = SheetRow();
            bool ok = false;
            const int number = r.attributes().value(QLatin1String("r")).toInt(&ok);
            // A missing or bad r attribute continues numbering from the previous row, so numbers
            // stay 1-based as in the workbook.
            row.number = ok && number > 0 ? number : nextRowNumber;
            nextRowNumber = row.number + 1;
        } else if (r.isEndElement() && r.name() == QLatin1String("row")) {
            inRow = false;
            rows << row;
            // Returning maxRows + 1 rows shows the caller that the limit was passed, without
            // reading the rest.
            if (rows.size() > maxRows)
                return rows; // the caller refuses an oversized sheet
        } else if (inRow && r.isStartElement() && r.name() == QLatin1String("c")) {
            const QXmlStreamAttributes attrs = r.attributes();
            const QString type = attrs.value(QLatin1String("t")).toString();
            int col = columnIndex(attrs.value(QLatin1String("r")));
            if (col < 0)
                col = int(row.cells.size());
            QString value;
            // Reads up to this cell's end tag: <v> replaces the value, and <t> pieces of an inline
            // string are appended. A self-closing <c/> ends at once with an empty value.
            while (!(r.isEndElement() && r.name() == QLatin1String("c")) && !r.atEnd()) {
                r.readNext();
                if (r.isStartElement() && r.name() == QLatin1String("v")) {
                    value = r.readElementText();
                } else if (r.isStartElement() && r.name() == QLatin1String("t")) {
                    value += r.readElementText(); // inline string
                }
            }
            if (type == QLatin1String("s")) {
                bool ok = false;
                const int at = value.toInt(&ok);
                // An index outside the string table gives an empty cell. Types other than s, n or
                // none, such as str or b, keep their raw text.
                value = ok && at >= 0 && at < strings.size() ? strings.at(at) : QString();
            } else if (type.isEmpty() || type == QLatin1String("n")) {
                value = numberText(value);
            }
            // The cell's XML is already consumed, so skipping it leaves the reader in step.
            if (col > 255)
                continue;
            while (row.cells.size() <= col)
                row.cells << QString();
            row.cells[col] = value;
        }
    }
    // A parse error discards every row read so far.
    if (r.hasError())
        return std::nullopt;
    return rows;
}

} // namespace tarvo::server
