#pragma once
// The start of a station whose database server does not answer.
#include <QString>

class QWidget;

namespace tovana::app {

enum class ServerChoice { Retry, LocalFile, Quit };

// The message naming the server's host and port (from the address `serverUrl`).
QString ServerUnreachableMessage(const QString& serverUrl);

// Asks the seller: connect again, use this station's own data file this time, or end.
// `detail` (the driver's text) stays behind the box's details.
ServerChoice AskServerUnreachable(QWidget* parent, const QString& serverUrl, const QString& detail);

}  // namespace tovana::app
