#pragma once
// Recordsets in the XML persistence format of ADO, the format of template files (.lmf):
//
//   <xml xmlns:s="uuid:BDC6E3F0-..." xmlns:dt="uuid:C2F41010-..." xmlns:rs="urn:schemas-microsoft-com:rowset"
//        xmlns:z="#RowsetSchema">
//     <s:Schema id="RowsetSchema">
//       <s:ElementType name="row" content="eltOnly">
//         <s:AttributeType name="FCODE" rs:number="1" rs:nullable="true">
//           <s:datatype dt:type="string" dt:maxLength="50"/>
//         </s:AttributeType> ...
//       </s:ElementType>
//     </s:Schema>
//     <rs:data><z:row FCODE="..." .../> ...</rs:data>
//   </xml>
//
// A NULL value is a missing attribute. The reader takes any well-formed file of this shape,
// whoever wrote it: namespaces are matched by URI (any prefixes), attributes in any order
// and quoting, entity and character references, column names given through rs:name, rows
// inside rs:insert and rs:update (changes applied), deleted rows left out, UTF-8 or UTF-16.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <stdexcept>

namespace tovana::templates {

struct RecordsetField {
    QString name;        // the column name
    QString type;        // dt:type: "string", "int", "i2", "ui1", "boolean", "float", "dateTime", ...
    int maxLength = -1;  // dt:maxLength, -1 when not given
    bool nullable = true;
    QString baseTable;  // rs:basetable (written when set)
};

// Column values by type: integer types as qint64, "boolean" as bool, floating and decimal
// types as double, everything else as QString. A null QVariant is NULL.
struct Recordset {
    QList<RecordsetField> fields;
    QList<QVariantList> rows;  // one value per field, in field order

    // The field of that name, compared without regard to case; -1 when absent.
    int fieldIndex(const QString& name) const;
};

// Why a file could not be read as a recordset (for logs and tests; users get one message).
class RecordsetFormatError : public std::runtime_error {
  public:
    explicit RecordsetFormatError(const QString& detail)
        : std::runtime_error(detail.toStdString()), detail_(detail) {}
    const QString& detail() const noexcept { return detail_; }

  private:
    QString detail_;
};

// The recordset as UTF-8 XML. Raises RecordsetFormatError when a text holds a character
// that XML cannot carry (control characters other than tab and line breaks).
QByteArray WriteRecordsetXml(const Recordset& recordset);

// Reads a recordset. Raises RecordsetFormatError for anything that is not a well-formed
// file of the format: not XML, another shape, truncated, a value that does not fit its
// declared type, an attribute that names no column.
Recordset ReadRecordsetXml(const QByteArray& bytes);

}  // namespace tovana::templates
