/*
 * Takes options and flags out of a command's argument list, so that whatever is left is
 * positional. It also writes UTF-8 text to standard output and standard error, flushing after each
 * write.
 */
#include "app/cli/cli.h"

#include <cstdio>

namespace tovana::cli {

// Only the first match is removed. "--out a.zip x" returns "a.zip" and leaves ["x"]. The next word
// is taken as the value even when it starts with "--". A trailing "--out" with no value throws
// UsageError.
QString CliArgs::takeOption(const QString& name) {
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == name) {
            if (i + 1 >= args.size())
                throw UsageError{name + QStringLiteral(" needs a value")};
            const QString value = args[i + 1];
            args.remove(i, 2);
            return value;
        }
        if (args[i].startsWith(name + QLatin1Char('='))) {
            const QString value = args[i].mid(name.size() + 1);
            args.remove(i);
            return value;
        }
    }
    return {};
}

QStringList CliArgs::takeOptionAll(const QString& name) {
    QStringList values;
    for (;;) {
        const qsizetype before = args.size();
        const QString v = takeOption(name);
        // Absence is detected by the list not shrinking, not by an empty value, so "--item=" still
        // adds an empty entry.
        if (args.size() == before)
            return values;
        values << v;
    }
}

bool CliArgs::takeFlag(const QString& name) {
    // Removes every exact occurrence; "--yes=1" does not count.
    return args.removeAll(name) > 0;
}

void Out(const QString& text) {
    const QByteArray b = text.toUtf8();
    fwrite(b.constData(), 1, static_cast<size_t>(b.size()), stdout);
    fflush(stdout);
}

void Err(const QString& text) {
    const QByteArray b = text.toUtf8();
    fwrite(b.constData(), 1, static_cast<size_t>(b.size()), stderr);
    fflush(stderr);
}

}  // namespace tovana::cli
