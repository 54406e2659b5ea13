#pragma once
// Templates and windows name Windows fonts ("宋体", "新宋体", "黑体", ...). They are mapped
// here, in one place, onto the CJK fonts installed on this system.
namespace tovana {

// Registers the substitutions (once per process; later calls do nothing).
void InstallFontSubstitutions();

}  // namespace tovana
