#pragma once

#include <QProcessEnvironment>
#include <QString>

class ProbeProcess;

inline const QString kFull = QStringLiteral("TGlFrameFull");
inline const QString kRayon = QStringLiteral("TGlFrame");
inline const QString kLockName = QStringLiteral("Pelmor_SmallTS.lock");

// The test's environment for a probe on the offscreen platform, without XDG_RUNTIME_DIR.
QProcessEnvironment probeEnvironment();

// A first start prints "first" and its window id, and keeps running.
void expectRunningFirst(ProbeProcess& probe);
// A second start ends on its own with exit code 0 and nothing but "second" on stdout.
void expectSilentSecondStart(ProbeProcess& probe);

// A start without the guard says why (the line starts with reasonStart), then runs as a first start.
void expectUnguardedStart(ProbeProcess& probe, const QString& reasonStart);

// Whether some process holds the flock on path; false when there is no such file.
bool isLockedByAnother(const QString& path);
