#pragma once
// The template library: the express-waybill templates listed in qh_EPFList (row ID n owns
// the template "express_sign_user_n"), and template files (.lmf) that carry one template's
// ppvchfmt rows between installations. Every operation that touches several rows runs in
// one transaction on the main connection and changes nothing when it fails; every value is
// bound.
#include <QString>
#include <QStringList>

#include "storage/data_set.h"
#include "templates/recordset_xml.h"

namespace tovana::templates {

// "select * from qh_EPFList": every library row, hidden ones included.
storage::DataSet TemplateLibraryDataSet();

struct LibraryEntry {
    qint64 id = 0;  // 0 for a new row
    QString name;
    int expressComp = 0;  // shipType ID
    bool hide = false;
};

// Stores a row posted from the list: inserts (id 0, not the default) or updates name,
// company and the hidden flag. Refuses a company of 0 or less with
// "请为此快递面单设置所属快递公司！" and a name over 50 characters. Returns the row's ID.
qint64 SaveLibraryEntry(const LibraryEntry& entry);

// Makes the row the one default (isDefault 1, every other row 0).
void SetDefaultTemplate(qint64 id);

// Copies a library row under a new name (empty accepted): a new row bound to the source's
// express company, not the default; the source's template rows without their suffix texts,
// vertical alignments and barcode options; all its page settings (paper, printer,
// background). Returns the new row's ID.
qint64 CopyTemplate(qint64 sourceId, const QString& newName);

// Deletes the row with its template rows and page settings. (Barcode option rows stay, as
// they always have; ids are never reused, so nothing picks them up again.)
void DeleteTemplate(qint64 id);

// The name a seller knows a template by: its library row's name for an express waybill
// (empty when the row is gone), "发货单" for the delivery note, empty for any other code.
QString TemplateName(const QString& templateCode);

// ---- Template files (.lmf) ----------------------------------------------------------

// The 31 columns of a template file, in file order.
const QStringList& TemplateFileColumns();

// The template rows of a library row as the recordset a template file holds (in the
// order the rows were written), followed by one row per paper setting (width, length, paper
// code, orientation): FFLAG "PAGESET", the setting's name in FCtrlName, its value in FFml.
// Readers of template rows skip such rows.
Recordset TemplateFileRecordset(qint64 id);

// The file an export to `chosen` writes: ".lmf" appended unless the name, lower-cased,
// already contains ".lmf" anywhere.
QString LmfFileName(const QString& chosen);

// Raises AppError "该种单据还没有设置格式！" (caption "无数据", information) when the
// library row's template has no rows: there is nothing to export.
void RequireTemplateRows(qint64 id);

// Writes the template of a library row to the file (under a temporary name, renamed when
// complete). Raises AppError "该种单据还没有设置格式！" (caption "无数据") when it has no rows.
// Returns the full name of the file written.
QString ExportTemplate(qint64 id, const QString& chosenFile);

// The template name an imported file gets: its file name without folder and without every
// ".lmf" in any letter case.
QString TemplateNameFromFile(const QString& path);

// Imports a template file as a new library row named after the file, with the paper the
// file carries (2315 × 1280 (0.1 mm) when it carries none) and no express company; returns
// the new row's ID. Raises AppError:
// "文件格式不正确或已被破坏，无法导入！" for anything that is not a readable template file
// (a value that does not fit its column included; rows that do not read as a valid template
// get the reason on a second line), "文件名不允许超过50个字节长度！",
// "所选文件中没有打印格式数据！" (caption "无数据") for a file without rows, and the
// database's message; nothing is stored then.
qint64 ImportTemplate(const QString& path);

// Refuses a name another waybill template already bears (the seller renames the file and
// imports again): AppError "已有名为“<name>”的打印格式，请更名后再导入！".
void RequireNewTemplateName(const QString& name);

// The message of an unreadable template file.
QString BadTemplateFileMessage();

}  // namespace tovana::templates
