#pragma once
// The status line under the folder: it holds nothing, it tells the bar when to read its text
// again. The text is built afresh from the page model's rows and selection and the account's
// storage texts each time the bar draws. Owned by the page model. Main thread only.

#include "platform/ObservableModel.h"

#include <QString>
#include <optional>

class CollectionViewPageModel;

class StatusBarModel : public platform::ObservableModel {
    Q_OBJECT

public:
    explicit StatusBarModel(const CollectionViewPageModel& page, QObject* parent = nullptr);

    // Announces one main-thread turn later, so a sort and a settled selection in one turn
    // redraw the bar once each at most.
    void refresh() { notifyChangedLater(); }

    // "5 items, 1.2 GB used | 15 GB capacity", "2 of 5 selected", ...
    QString statusText() const;
    // The same from its parts: the storage half shows only when `used` is known.
    static QString statusText(qsizetype items, qsizetype selected, const std::optional<QString>& used,
                              const QString& capacity);

private:
    const CollectionViewPageModel& m_page;
};
