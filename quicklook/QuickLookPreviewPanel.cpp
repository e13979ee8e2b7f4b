/*
 * Routes each hand-over to the window controller: a new item opens the panel or replaces its
 * content, the item already on show closes it, and a cleared selection closes it and soon ends the
 * pending open request.
 */
#include "quicklook/QuickLookPreviewPanel.h"

#include <QCoreApplication>

QuickLookPreviewPanel& QuickLookPreviewPanel::shared()
{
    static QuickLookPreviewPanel* panel = new QuickLookPreviewPanel(QCoreApplication::instance());
    return *panel;
}

QuickLookPreviewPanel::QuickLookPreviewPanel(QObject* parent)
    : QObject(parent), m_panelController(new QuickLookPreviewPanelWindowController(this))
{
    // Read for each request: a cleared selection leaves none, and requests then go without.
    m_panelController->webContext.accessToken = [this] { return accessToken; };
}

bool QuickLookPreviewPanel::closeIfOnShow(const QuickViewGoogleItem& newItem)
{
    // Only identifiers are compared, so the file on show closes the panel even with other fields
    // changed.
    if (!item || item->itemIdentifier != newItem.itemIdentifier)
        return false;
    item.reset();
    isRequestedToOpen = false;
    m_panelController->fadeOutAndClose();
    return true;
}

void QuickLookPreviewPanel::open(const QuickViewGoogleItem& newItem)
{
    if (closeIfOnShow(newItem))
        return;
    item = newItem;
    m_panelController->show(newItem);
}

void QuickLookPreviewPanel::update(const QuickViewGoogleItem& newItem)
{
    if (closeIfOnShow(newItem))
        return;
    item = newItem;
    m_panelController->update(newItem);
}

void QuickLookPreviewPanel::selectionChanged(const std::optional<QuickViewGoogleItem>& newItem)
{
    if (!m_panelController->window() && !isRequestedToOpen)
        return;
    accessToken = newItem ? std::optional(newItem->accessToken) : std::nullopt;
    if (newItem) {
        // A fresh item cancels an earlier reset, so the request stays pending.
        delete timer;
        update(*newItem);
        return;
    }
    item.reset();
    m_panelController->close();
    delete timer;
    // With the default 10 ms, the flag clears 10 ms after the last cleared selection; later
    // selections then return at once while no panel exists.
    timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this] {
        isRequestedToOpen = false;
        timer->deleteLater();
        timer = nullptr;
    });
    timer->start(requestResetDelayMs);
}
