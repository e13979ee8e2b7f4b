/*
 * Holds the status bar's visibility flag. The setter posts the write to the main queue, and a
 * QPointer turns a post that outlives the model into nothing.
 */
#include "menubar/ProgressViewModel.h"

#include "platform/MainQueue.h"

#include <QPointer>

namespace menubar {

ProgressViewModel::ProgressViewModel(QObject* parent) : QObject(parent) {}

void ProgressViewModel::setDownloadProgressVisible(bool visible)
{
    QPointer<ProgressViewModel> self(this);
    platform::MainQueue::async(static_cast<QObject*>(nullptr), [self, visible] {
        if (!self || self->m_isDownloadProgressVisisble == visible)
            return;
        self->m_isDownloadProgressVisisble = visible;
        emit self->isDownloadProgressVisisbleChanged();
    });
}

}  // namespace menubar
