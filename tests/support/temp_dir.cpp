/*
 * Builds absolute paths to fixture files under the source tree's tests/fixtures folder.
 */
#include "support/temp_dir.h"

namespace tovana::test {

QString FixturePath(const QString& relative) {
    return QStringLiteral(TOVANA_TEST_SOURCE_DIR "/tests/fixtures/") + relative;
}

}  // namespace tovana::test
