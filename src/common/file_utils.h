#pragma once
#include <QString>

namespace tovana {

// Creates a new sub-folder "T" + 7 random digits that did not exist and returns its
// path with a trailing "/".
QString MakeTempSubDir(const QString& folder);

// Deletes the folder with everything in it. Symbolic links are removed, never followed.
// Does not touch the process's current folder. True when the folder is gone.
bool DeleteDirTree(const QString& folder);

// A text as (part of) a proposed file name: characters that file names may not hold on some
// system (/ \ : * ? " < > | and control characters) become "_", blanks and dots at either
// end go (a name may not end in them everywhere), at most `maxLength` characters remain.
QString FileNamePart(const QString& text, int maxLength = 255);

// The path with exactly one trailing "/".
QString WithTrailingSlash(const QString& path);

}  // namespace tovana
