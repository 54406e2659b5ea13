/*
 * Returns unused heap to the system after a quiet period: an application-wide event filter
 * restarts a single-shot timer on every user input event, and when the timer runs out the trim
 * function runs once and is counted. Only the next input starts a new period.
 */
#include "app/shell/idle_trimmer.h"

#include <QCoreApplication>
#include <QEvent>

#include <malloc.h>

namespace tovana::app {

void TrimWorkingSet() {
    // A pad of 0 asks to keep no spare memory at the top of the heap.
    malloc_trim(0);
    QCoreApplication::processEvents();
}

IdleTrimmer::IdleTrimmer(int idleMs, std::function<void()> trim, QObject* parent)
    : QObject(parent), trim_(trim ? std::move(trim) : [] { malloc_trim(0); }) {
    timer_.setSingleShot(true);
    timer_.setInterval(idleMs);
    // Once per idle period: the timer starts again only with the next input.
    connect(&timer_, &QTimer::timeout, this, [this] {
        ++trims_;
        trim_();
    });
    // Needs the QCoreApplication to exist already; the filter sees events sent to every object.
    QCoreApplication::instance()->installEventFilter(this);
    timer_.start();
}

IdleTrimmer::~IdleTrimmer() {
    QCoreApplication::instance()->removeEventFilter(this);
}

bool IdleTrimmer::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::Shortcut:
            // start() on a running timer restarts the full interval, so steady input keeps
            // postponing the trim.
            timer_.start();
            break;
        default:
            break;
    }
    // Never consumes an event: the base class result is returned, so input still reaches its
    // target.
    return QObject::eventFilter(watched, event);
}

}  // namespace tovana::app
