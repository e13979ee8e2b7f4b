#pragma once
// The operations' feedback sounds: ids 1 (moved, copied, put back), 12 (removed from a shared
// folder), 13 (deleted for good) and 16 (moved to the Trash), each played as an event of the
// desktop's sound theme. Playing is asynchronous and silent without audio, never an error.
// One per process, made on first use. Main thread only.

#include <QObject>
#include <QString>

struct ca_context;

class SystemSound : public QObject {
    Q_OBJECT

public:
    static SystemSound& shared();
    ~SystemSound() override;

    void play(int soundId);
    // The theme's event name of a sound id; empty for an id we do not play.
    static QString eventName(int soundId);

signals:
    // Every request, whether or not a sound device took it.
    void played(int soundId);

private:
    SystemSound();

    ca_context* m_context = nullptr;
    bool m_opened = false;
};
