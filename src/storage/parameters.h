#pragma once
// The two parameter tables: comSys (named system parameters) and pppgsets (keyed page
// settings of templates), on the main connection.
#include <QString>

#include <vector>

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

// Where a setting lives. Each packing station chooses some things for itself (its printing,
// what a capture does there): those stay in the data folder's SysPar.ini, section
// "Station". What every station must do alike (numbering, retention, the orders a capture
// accepts) lives in the database (comSys), shared by the stations working on it.
enum class SettingPlace { Station, Shared };

struct SettingKey {
    const char* name;
    const char* defaultValue;
    SettingPlace place;
};

// The settings of 系统设置 kept by name, with their defaults and where they live. (The
// repeat warning's "NearDayRepeat" and "NearDayRepeatDays" stay in the main window's
// settings file.)
const std::vector<SettingKey>& SettingKeys();
// The key of that name; raises std::logic_error for a name not in the table.
const SettingKey& FindSettingKey(const QString& name);

// The section of SysPar.ini that holds the station's settings.
QString StationSection();

// The setting's value where it lives, or its default. A station setting that the station's
// file does not hold yet takes over, once, the value an earlier version kept in the database
// (written into the station's file when `sysParIni` is given), so nothing set before is lost.
QString ReadSetting(const QString& sysParIni, const QString& name);
// Stores the value where the setting lives (its default when the trimmed value is empty).
void WriteSetting(const QString& sysParIni, const QString& name, const QString& value);

}  // namespace tovana::storage
