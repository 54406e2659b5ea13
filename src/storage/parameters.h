#pragma once
// The two parameter tables: comSys (named system parameters) and pppgsets (keyed page
// settings of templates), on the main connection.
#include <QString>

namespace tovana::storage {

// The parameter's stored text, or the default when it has no row.
QString ReadComSys(const QString& name, const QString& defaultValue);

// Stores the value (the default when the trimmed value is empty) as the one row of the
// name, in one transaction; rolls back and raises on any error.
void WriteComSys(const QString& name, const QString& value, const QString& defaultValue);

// Replaces the page setting (code and flag stored upper-case); an empty value leaves no row.
void PutPageSet(const QString& code, const QString& flag, const QString& value);

// The page setting's value, or the default; code and flag compare without regard to case.
QString ReadPageSet(const QString& code, const QString& flag, const QString& defaultValue);

// Replaces the page setting (code and flag stored upper-case), also with an empty value.
void WritePageSet(const QString& code, const QString& flag, const QString& value);

}  // namespace tovana::storage
