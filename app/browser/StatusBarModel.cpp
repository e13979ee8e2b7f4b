/*
 * Builds the status line's text from the page model. The instance method gathers the shown and
 * selected row counts and the storage texts from the page and its steps; the static overload only
 * formats them. Without steps no storage is known, so only the counts show.
 */
#include "app/browser/StatusBarModel.h"

#include "app/browser/CollectionViewPageModel.h"
#include "app/browser/CollectionViewPageSteps.h"

StatusBarModel::StatusBarModel(const CollectionViewPageModel& page, QObject* parent)
    : platform::ObservableModel(parent), m_page(page)
{
}

QString StatusBarModel::statusText() const
{
    const CollectionViewPageSteps* steps = m_page.steps();
    // Counts sortedItems, so at the root the Trash and Shared With Me rows count as items.
    return statusText(m_page.sortedItems.size(), m_page.selectedItems().size(),
                      steps ? steps->storageUsedText() : std::nullopt,
                      steps ? steps->storageLimitText() : QStringLiteral("unlimited"));
}

QString StatusBarModel::statusText(qsizetype items, qsizetype selected, const std::optional<QString>& used,
                                   const QString& capacity)
{
    // "1 item" for one; "1 of 1 selected" needs no singular.
    QString text = selected > 0
                       ? QString::number(selected) + QLatin1String(" of ") + QString::number(items) +
                             QLatin1String(" selected")
                       : QString::number(items) + (items == 1 ? QLatin1String(" item") : QLatin1String(" items"));
    // For example, 12 items, 3 selected, used "1.5 GB" and capacity "15 GB" give "3 of 12
    // selected, 1.5 GB used | 15 GB capacity".
    if (used)
        text += QLatin1String(", ") + *used + QLatin1String(" used | ") + capacity + QLatin1String(" capacity");
    return text;
}
