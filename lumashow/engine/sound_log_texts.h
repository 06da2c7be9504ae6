// Messages of the sound player's log "DirectSoundPlayer.txt": simplified
// Chinese in the GBK code page (936), kept here as escaped bytes so that the
// source stays UTF-8 and the log receives exactly these bytes. Each ends in a
// line feed, so a log entry is the time header plus one line.
#pragma once

// create device failed
constexpr char kLogCreateDeviceFailed[] = "\xB4\xB4\xBD\xA8m_pDirectSound\xCA\xA7\xB0\xDC\n";
// create primary buffer failed
constexpr char kLogCreatePrimaryFailed[] = "\xB4\xB4\xBD\xA8pDSBPrimary\xCA\xA7\xB0\xDC\n";
// set primary format failed
constexpr char kLogSetPrimaryFormatFailed[] = "pDSBPrimary->SetFormat(&wfx)\xCA\xA7\xB0\xDC\n";
// create secondary buffer failed
constexpr char kLogCreateBufferFailed[] = "\xB4\xB4\xBD\xA8m_pDSBuffer\xCA\xA7\xB0\xDC\n";
// query notify interface failed
constexpr char kLogQueryNotifyFailed[] = "QueryInterface\xCA\xA7\xB0\xDC\n";
// set notification positions failed
constexpr char kLogSetNotificationsFailed[] = "SetNotificationPositions\xCA\xA7\xB0\xDC\n";
// get buffer status failed
constexpr char kLogGetStatusFailed[] = "m_pDSBuffer->GetStatus()\xCA\xA7\xB0\xDC\n";
// restore: lock failed
constexpr char kLogRestoreLockFailed[] = "RestoreBuffer(),Lock\xCA\xA7\xB0\xDC\n";
// restore: unlock failed
constexpr char kLogRestoreUnlockFailed[] = "RestoreBuffer(),Unlock\xCA\xA7\xB0\xDC\n";
// resume: restoring buffer and data failed
constexpr char kLogResumeRestoreFailed[] =
    "PlayBuffer()\xA3\xBA\xBB\xD6\xB8\xB4\xBB\xBA\xB3\xE5\xC7\xF8\xBA\xCD\xCA\xFD\xBE\xDD\xCA\xA7\xB0\xDC\n";
// play: lock failed
constexpr char kLogPlayLockFailed[] = "PlayBuffer(),Lock\xCA\xA7\xB0\xDC\n";
// play: unlock failed
constexpr char kLogPlayUnlockFailed[] = "PlayBuffer(),Unlock\xCA\xA7\xB0\xDC\n";
// stop failed
constexpr char kLogStopFailed[] = "Stop()\xCA\xA7\xB0\xDC\n";
// set position failed
constexpr char kLogSetPositionFailed[] = "SetCurrentPosition()\xCA\xA7\xB0\xDC\n";
// notification: lock failed
constexpr char kLogNotifyLockFailed[] = "HandleNotificationThread(void* pParam),Lock\xCA\xA7\xB0\xDC\n";
// notification: unlock failed
constexpr char kLogNotifyUnlockFailed[] = "HandleNotificationThread(void* pParam),Unlock\xCA\xA7\xB0\xDC\n";
// notification: get position failed
constexpr char kLogNotifyPositionFailed[] =
    "HandleNotificationThread(void* pParam),GetCurrentPosition()\xCA\xA7\xB0\xDC\n";
