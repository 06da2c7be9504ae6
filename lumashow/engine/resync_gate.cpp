/*
 * Learns a threshold from the first second of calls, then tests each lead against a fixed range.
 */
#include "engine/resync_gate.h"

bool CResyncGate::NeedsResync(float lead, uint32_t nowMs, float pictureSeconds)
{
    if (m_calibrating) {
        if (m_calibrationStartMs == 0) {
            m_calibrationStartMs = nowMs;
        } else if (nowMs - m_calibrationStartMs > 1000u) {
            // A smallest lead of 0.8 with a current lead of 0.9 gives a threshold of 0.7.
            if (lead > m_threshold + 0.1f)
                m_threshold = (m_minimumLead < 1.0f ? m_minimumLead : lead) - 0.1f;
            m_calibrating = false;
        } else if (lead < m_minimumLead) {
            m_minimumLead = lead;
        }
    }
    return !(lead <= 1.0f && lead >= m_threshold - pictureSeconds);
}
