#include "app/core/SystemSound.h"

#include <canberra.h>

SystemSound& SystemSound::shared()
{
    // Lives until the process ends, like the application model that plays through it.
    static SystemSound* sound = new SystemSound();
    return *sound;
}

SystemSound::SystemSound() = default;

SystemSound::~SystemSound()
{
    if (m_context)
        ca_context_destroy(m_context);
}

QString SystemSound::eventName(int soundId)
{
    switch (soundId) {
    case 1:
        return QStringLiteral("complete");
    case 12:
        return QStringLiteral("device-removed");
    case 13:
        return QStringLiteral("trash-empty");
    case 16:
        return QStringLiteral("dialog-information");
    default:
        return QString();
    }
}

void SystemSound::play(int soundId)
{
    const QString name = eventName(soundId);
    if (name.isEmpty())
        return;
    // Opened once, on first use: a machine without audio fails here once and stays silent.
    if (!m_opened) {
        m_opened = true;
        if (ca_context_create(&m_context) == CA_SUCCESS) {
            ca_context_change_props(m_context, CA_PROP_APPLICATION_NAME, "Drive Tovra", nullptr);
            // The desktop's sound server only: probing raw sound cards fills the terminal with
            // errors on a machine without one.
            ca_context_set_driver(m_context, "pulse");
            if (ca_context_open(m_context) != CA_SUCCESS) {
                ca_context_destroy(m_context);
                m_context = nullptr;
            }
        } else {
            m_context = nullptr;
        }
    }
    if (m_context) {
        const QByteArray event = name.toUtf8();
        ca_context_play(m_context, 0, CA_PROP_EVENT_ID, event.constData(), CA_PROP_EVENT_DESCRIPTION,
                        "Drive Tovra item operation", nullptr);
    }
    emit played(soundId);
}
